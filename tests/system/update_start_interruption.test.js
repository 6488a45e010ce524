// A real kill -9 at each call of one kind, after a self-update has handed over to its new program:
// while the new program comes up and puts itself in place, and while the old one, started again in
// the place of a new one that cannot start, clears what the update left. After every cut the next
// start finds a program that starts, and nothing of the update.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import * as fs from "node:fs";
import { dirname } from "node:path";
import { describe } from "node:test";
import { startUpdateFeed, updatePackage } from "../standins/update_feed.js";
import { CUT_KINDS, writeFaultyProgram } from "./support/cuts.js";
import { Harness } from "./support/harness.js";
import { built, CACHE_DIR, Home } from "./support/home.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

const HARNESS = built("orvana-harness");
const VERSION_MARKER = Buffer.from("orvana-harness-version:");
const JOURNAL = `${CACHE_DIR}/workspaces`;

const names = (home, name) =>
  fs.existsSync(home.path(name)) ? fs.readdirSync(home.path(name)) : [];
const versionOf = (program) => execFileSync(program, ["--version"], { encoding: "utf8" }).trim();

/**
 * A shell script that answers the version check itself and runs `program`, when $CUT_AT is set cut
 * at that call, as the process that ran the script: a new program knows its update by the process.
 */
function cutProgram(home, name, kind, program, version) {
  const traced = fs.readFileSync(
    writeFaultyProgram(home, `${name}-traced`, {
      kind,
      fault: "signal=KILL",
      when: "$CUT_AT",
      log: home.path("cut-log"),
      program: `'${program}'`,
    }),
    "utf8",
  );
  return traced
    .replace(
      "\n",
      `\n[ "$*" = --version ] && echo ${version} && exit\n[ -z "$CUT_AT" ] && exec '${program}' "$@"\n`,
    )
    .replace("exec strace -f", "exec strace -D -f");
}

for (const [what, falls] of [
  ["the new program comes up", false],
  ["the old program is started again", true],
]) {
  describe(`cuts while ${what}`, () => {
    scopedTest(`a kill at any call while ${what} leaves a program that starts`, async (scope) => {
      const counts = {};
      for (const kind of [...CUT_KINDS, "execve"]) {
        for (let number = 1; ; number++) {
          assert.ok(number < 200, `still cut at ${kind} ${number}`);
          const home = new Home(scope);
          const feed = scope.own(await startUpdateFeed(home.path("key")));
          const program = home.path("installed/orvana");
          fs.mkdirSync(dirname(program), { recursive: true });
          fs.copyFileSync(HARNESS, program);
          const old = versionOf(program);
          const next = fs.readFileSync(HARNESS);
          next.write("99.0.0\0", next.indexOf(VERSION_MARKER) + VERSION_MARKER.length);
          home.write("next", next, 0o755);
          home.write("old", fs.readFileSync(HARNESS), 0o755);
          const newProgram = falls
            ? `#!/bin/sh\n[ "$*" = --version ] && echo 99.0.0 && exit\nexit 1\n`
            : cutProgram(home, "next", kind, home.path("next"), "99.0.0");
          feed.publish("99.0.0", updatePackage({ orvana: newProgram }));
          const app = new Harness(scope, {
            home,
            program,
            product: feed.product,
            env: { CUT_AT: String(number) },
          });
          await app.call("check_launcher_update");
          // The old program that is started again is the one in its place by then.
          if (falls) {
            home.write("swap", cutProgram(home, "old", kind, home.path("old"), old), 0o755);
            fs.renameSync(home.path("swap"), program);
          }
          assert.equal(await app.call("install_launcher_update"), true);
          // A process in the middle of an execve shows no environment for a moment, and so none
          // of the home's may be seen before the traced program has started.
          await waitFor(
            "the end of the update",
            () =>
              fs.existsSync(home.path("cut-log")) &&
              (home.processes().length === 0 ||
                !names(home, JOURNAL).some((name) => name.endsWith(".json"))),
          );
          await app.quit();
          await waitFor("the end of every process", () => home.processes().length === 0);
          const cut = fs.readFileSync(home.path("cut-log"), "utf8").includes("killed by SIGKILL");
          if (falls) fs.copyFileSync(home.path("old"), program);
          const when = `cut at ${kind} ${number}`;
          const version = versionOf(program);
          assert.ok([old, "99.0.0"].includes(version), `${when}: ${version}`);
          if (falls) assert.equal(version, old, when);
          const started = new Harness(scope, { home, program, product: feed.product });
          assert.equal((await started.call("get_launcher_state")).app_version, version, when);
          assert.equal(await started.quit(), 0);
          assert.deepEqual(
            [...names(home, "installed"), ...names(home, JOURNAL)],
            ["orvana"],
            when,
          );
          if (!cut) {
            counts[kind] = number - 1;
            if (!falls) assert.equal(version, "99.0.0", when);
            break;
          }
        }
      }
      console.log(`cuts while ${what}: ${JSON.stringify(counts)}`);
      assert.ok(
        Object.values(counts).some((count) => count > 0),
        JSON.stringify(counts),
      );
    });
  });
}
