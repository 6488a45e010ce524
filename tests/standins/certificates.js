// A throwaway certificate authority, made with the `openssl` program.

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { isIP } from "node:net";
import { join } from "node:path";

function makeCertificate(parent, subject, extensions, issuer) {
  const directory = mkdtempSync(join(parent, "certificate-"));
  const files = { key: join(directory, "key.pem"), cert: join(directory, "cert.pem") };
  const options = [
    ["req", "-x509", "-days", "2", "-subj", `/CN=${subject}`, "-out", files.cert],
    ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", files.key],
    extensions.flatMap((extension) => ["-addext", extension]),
    issuer ? ["-CA", issuer.cert, "-CAkey", issuer.key] : [],
  ];
  execFileSync("openssl", options.flat(), { stdio: "pipe" });
  return files;
}

/**
 * Keeps its files under `directory`, which the caller removes. `caFile` is what a client trusts;
 * `issue(...hosts)` gives the `key` and `cert` of a TLS server for those names and addresses.
 */
export function createAuthority(directory) {
  const authority = makeCertificate(directory, "Test authority", ["keyUsage=keyCertSign"]);
  return {
    caFile: authority.cert,
    issue(...hosts) {
      const names = hosts.map((host) => `${isIP(host) ? "IP" : "DNS"}:${host}`);
      const extensions = ["basicConstraints=CA:FALSE", `subjectAltName=${names.join(",")}`];
      const { key, cert } = makeCertificate(directory, "Test server", extensions, authority);
      return { key: readFileSync(key), cert: readFileSync(cert) };
    },
  };
}
