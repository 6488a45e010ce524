// A stand-in for the Codex app: its bundle, its disk image, and what its executable does.

import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import * as fs from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

export const CODEX_IDENTIFIER = "com.openai.codex";
export const CODEX_TEAM = "2DC432GLL2";
export const SIGNATURE = "Contents/_CodeSignature/CodeResources";

/** In HOME. While it exists, a running stand-in does not quit when asked to. */
export const REFUSE_TO_QUIT = "codex-refuses-to-quit";
const LAUNCHES = "codex-launches.jsonl";

// It runs under the executable's own path, as the real one does, until its HOME is removed.
const EXECUTABLE = `#!/bin/bash
exec -a "$0" '${process.execPath}' -e '
const fs = require("fs");
const { pid, argv, argv0, env } = process;
const log = env.HOME + "/${LAUNCHES}";
process.on("SIGTERM", () => fs.existsSync(env.HOME + "/${REFUSE_TO_QUIT}") || process.exit());
fs.appendFileSync(log, JSON.stringify({ pid, path: argv0, args: argv.slice(1), env }) + "\\n");
setInterval(() => fs.existsSync(log) || process.exit(), 50);
' -- "$@"
`;

/** `{ pid, path, args, env }` of each start of a stand-in with this HOME. */
export function codexLaunches(home) {
  const log = join(home, LAUNCHES);
  if (!fs.existsSync(log)) return [];
  return fs.readFileSync(log, "utf8").split("\n").filter(Boolean).map(JSON.parse);
}

/** A digest of every file of a bundle but its signature. */
export function sealOf(bundle) {
  const hash = createHash("sha256");
  const add = (name) => {
    const path = join(bundle, name);
    if (name === SIGNATURE) return;
    if (!fs.statSync(path).isDirectory()) return hash.update(name).update(fs.readFileSync(path));
    for (const child of fs.readdirSync(path).sort()) add(join(name, child));
  };
  add(".");
  return hash.digest("hex");
}

/** Writes a bundle that `team` has signed. `files` are written after the signing. */
export function writeCodexApp(
  bundle,
  { version = "26.1.0", identifier = CODEX_IDENTIFIER, team = CODEX_TEAM, files = {} } = {},
) {
  const write = (name, bytes, mode) => {
    fs.mkdirSync(dirname(join(bundle, name)), { recursive: true });
    fs.writeFileSync(join(bundle, name), bytes, { mode });
  };
  const facts = Object.entries({
    CFBundleIdentifier: identifier,
    CFBundleExecutable: "Codex",
    CFBundleShortVersionString: version,
    CFBundleVersion: "1000",
  }).map(([key, value]) => `<key>${key}</key><string>${value}</string>`);
  write("Contents/Info.plist", `<plist version="1.0"><dict>${facts.join("")}</dict></plist>`);
  write("Contents/MacOS/Codex", EXECUTABLE, 0o755);
  write("Contents/Resources/app.asar", `the code of version ${version}`);
  write(SIGNATURE, "");
  write(SIGNATURE, JSON.stringify({ identifier, team, seal: sealOf(bundle) }));
  for (const [name, bytes] of Object.entries(files)) write(name, bytes);
}

/** The bytes of a tar of what `fill` puts into the directory that it is given. */
export function packDirectory(fill, ...tarOptions) {
  const directory = fs.mkdtempSync(join(tmpdir(), "orvana-pack-"));
  try {
    fill(directory);
    const args = ["-c", ...tarOptions, "-C", directory, "--", ...fs.readdirSync(directory)];
    return execFileSync("tar", args, { maxBuffer: Number.POSITIVE_INFINITY });
  } finally {
    fs.rmSync(directory, { recursive: true });
  }
}

/** A disk image that the stand-in hdiutil attaches. The options are as for `writeCodexApp`. */
export const codexImage = ({ name = "Codex.app", ...options } = {}) =>
  packDirectory((volume) => {
    writeCodexApp(join(volume, name), options);
    fs.symlinkSync("/Applications", join(volume, "Applications"));
  });
