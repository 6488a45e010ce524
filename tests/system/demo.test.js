// The demo, as `./run --demo` starts it on a desktop.

import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { startDisplay } from "./support/display.js";
import { built, Home } from "./support/home.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

const DEMO = fileURLToPath(new URL("../../scripts/demo.js", import.meta.url));

// The environment of the child of `parent` that runs `program`, if there is one by now.
function childEnvironment(parent, program) {
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const [, ppid] = readFileSync(`/proc/${pid}/stat`, "utf8").match(/\) \S+ (\d+)/);
      const command = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0];
      if (Number(ppid) !== parent || command !== program) continue;
      const variables = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").filter(Boolean);
      return Object.fromEntries(variables.map((line) => line.split(/=(.*)/s)));
    } catch {
      // It has ended.
    }
  }
  return null;
}

scopedTest("the demo's window runs in the user's locale", async (scope) => {
  const home = new Home(scope);
  const display = await startDisplay(scope, home);
  const locale = { LANG: "C.utf8", LANGUAGE: "zh_CN:zh", LC_CTYPE: "C.utf8", LC_TIME: "POSIX" };
  const build = process.env.ORVANA_BUILD_DIR;
  const demo = scope.spawn(process.execPath, [DEMO], {
    env: { ...home.env, ...display.env, ...locale, ...(build && { ORVANA_BUILD_DIR: build }) },
  });
  const harness = built("orvana-harness");
  const env = await waitFor("the window", () => childEnvironment(demo.pid, harness));
  for (const [name, value] of Object.entries(locale)) assert.equal(env[name], value, name);

  process.kill(demo.pid, "SIGTERM");
  assert.equal(await demo.exited, 0);
});
