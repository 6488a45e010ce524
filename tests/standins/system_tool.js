// One of macOS's programs: node system_tool.js DIRECTORY NAME ARGUMENT...
// It takes only the arguments that make the real one safe. system_tools.js sets it up.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import * as fs from "node:fs";
import { join } from "node:path";
import { SIGNATURE, sealOf } from "./codex_app.js";

const [directory, name, ...args] = process.argv.slice(2);
const mountMark = (point) => join(directory, "mounts", encodeURIComponent(point));
const requireOptions = (...options) => {
  for (const option of options) assert(args.includes(option), `${option} is missing`);
};

const actions = {
  attach() {
    requireOptions("-readonly", "-nobrowse", "-mountpoint");
    const point = args[args.indexOf("-mountpoint") + 1];
    const image = fs.readFileSync(args.at(-1));
    assert(image.subarray(257, 262).toString() === "ustar", "image not recognized");
    fs.writeFileSync(mountMark(point), "");
    execFileSync("tar", ["-xf", args.at(-1), "-C", point]);
  },
  detach() {
    const point = args.at(-1);
    assert(fs.existsSync(mountMark(point)), "nothing is mounted there");
    assert(fault !== "busy" || args.includes("-force"), "Resource busy");
    for (const item of fs.readdirSync(point)) fs.rmSync(join(point, item), { recursive: true });
    fs.rmSync(mountMark(point));
  },
  codesign() {
    requireOptions("--verify", "--deep", "--strict");
    const bundle = args.at(-1);
    const { identifier, team, seal } = JSON.parse(fs.readFileSync(join(bundle, SIGNATURE)));
    assert(seal === sealOf(bundle), "a sealed resource is missing or invalid");
    const satisfied = [
      "-R=anchor apple generic",
      `identifier "${identifier}"`,
      `certificate leaf[subject.OU] = "${team}"`,
    ].join(" and ");
    assert(args.includes(satisfied), "code failed to satisfy specified code requirement(s)");
  },
  ditto() {
    assert(args.length === 2 && !fs.existsSync(args[1]), "it would merge two bundles");
    execFileSync("cp", ["-a", ...args]);
  },
};

const action = name === "hdiutil" ? args[0] : name;
const fault = JSON.parse(fs.readFileSync(join(directory, "faults.json")))[action];
try {
  actions[action]();
  fs.appendFileSync(join(directory, "done"), `${action}\n`);
  assert(fault !== "fail", "Input/output error");
  if (fault === "hang") setTimeout(() => {}, 120_000);
} catch (error) {
  console.error(`${name}: ${error.message}`);
  process.exitCode = 1;
}
