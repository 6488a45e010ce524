import * as fs from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const TOOL = fileURLToPath(new URL("system_tool.js", import.meta.url));

/**
 * Makes `directory` a `system_tools_dir` with stand-ins for hdiutil, codesign and ditto. Their
 * actions are "attach", "detach", "codesign" and "ditto".
 */
export function writeSystemTools(directory) {
  const path = (name) => join(directory, name);
  fs.mkdirSync(path("mounts"), { recursive: true });
  fs.writeFileSync(path("done"), "");
  for (const name of ["hdiutil", "codesign", "ditto"]) {
    const script = `#!/bin/sh\nexec '${process.execPath}' '${TOOL}' '${directory}' ${name} "$@"\n`;
    fs.writeFileSync(path(name), script, { mode: 0o755 });
  }
  const tools = {
    directory,
    /** By action: "fail" or "hang" once its work is done; "busy" has a detach need force. */
    setFaults: (faults) => fs.writeFileSync(path("faults.json"), JSON.stringify(faults)),
    /** The actions that have been carried out, in order. */
    done: () => fs.readFileSync(path("done"), "utf8").split("\n").filter(Boolean),
    /** Where images are attached now. */
    mounts: () => fs.readdirSync(path("mounts")).map(decodeURIComponent),
  };
  tools.setFaults({});
  return tools;
}
