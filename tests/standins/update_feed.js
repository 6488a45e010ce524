import { execFileSync } from "node:child_process";
import * as fs from "node:fs";
import { dirname, join } from "node:path";
import { packDirectory } from "./codex_app.js";
import { PLATFORM_TARGET, startDownloads } from "./downloads.js";

export const FEED = "/updates/orvana/latest.json";

/** A new minisign key, kept in `directory`. Its key and signatures are in the feed's form. */
export function createSigner(directory) {
  const path = (name) => join(directory, name);
  const minisign = (...args) => execFileSync("minisign", [...args, "-s", path("secret")]);
  fs.mkdirSync(directory, { recursive: true });
  minisign("-G", "-W", "-p", path("public"));
  return {
    publicKey: fs.readFileSync(path("public"), "base64"),
    sign(bytes, ...options) {
      fs.writeFileSync(path("package"), bytes);
      minisign("-S", ...options, "-m", path("package"));
      return fs.readFileSync(path("package.minisig"), "base64");
    },
  };
}

/** An update that holds these executable files, by name. */
export const updatePackage = (programs) =>
  packDirectory((directory) => {
    for (const [name, bytes] of Object.entries(programs)) {
      fs.mkdirSync(dirname(join(directory, name)), { recursive: true });
      fs.writeFileSync(join(directory, name), bytes, { mode: 0o755 });
    }
  }, "-z");

/** An update feed: a server of downloads. `product` holds the settings that point at it. */
export async function startUpdateFeed(keyDirectory) {
  const server = await startDownloads();
  const signer = createSigner(keyDirectory);

  /** Makes this the feed's release. `serve` takes the place of the package at its address. */
  function publish(version, bytes, options = {}) {
    const { notes, target = PLATFORM_TARGET, signature = signer.sign(bytes) } = options;
    const { url = `${server.origin}/orvana.tar.gz`, serve = bytes } = options;
    server.files["/orvana.tar.gz"] = serve;
    const platforms = { [target]: { url, signature } };
    server.files[FEED] = { version, notes, pub_date: "2026-01-02T03:04:05Z", platforms };
  }

  const product = { update_feed_url: server.origin + FEED, update_public_key: signer.publicKey };
  return { ...server, product, signer, publish };
}
