// A real kill -9 at the Nth call of one kind of system call, through strace, which counts each
// call and each thread apart: so a loop cuts at one kind of call at a time.

import * as fs from "node:fs";
import { Harness } from "./harness.js";
import { built } from "./home.js";
import { waitFor } from "./wait.js";

const MAX_CUTS = 400;

/** The calls by which the program changes what is on the disk, one kind to a loop. */
export const CUT_KINDS = ["rename", "renameat2", "unlink", "unlinkat", "mkdir", "fsync"];
// All those by which a writer changes what is on the disk, and those by which it makes it last.
export const CHANGE_KINDS = [
  "rename",
  "renameat",
  "renameat2",
  "unlink",
  "unlinkat",
  "rmdir",
  "mkdir",
  "mkdirat",
];
export const FLUSH_KINDS = ["fsync", "fdatasync"];

/**
 * Writes `bin/NAME` in the home: the program under strace, which traces the calls of `kind` and
 * injects `fault` (`signal=KILL`, `error=EIO`, …) at call `when` of it. Either may name a variable
 * of the environment, such as "$CUT_AT". With `path`, only calls on that path count; with `umask`,
 * the program runs under it; with `log`, the traced calls are written there. Resolves with the
 * script's path.
 */
export function writeFaultyProgram(home, name, options) {
  const { kind, fault, when, path, umask, log = "/dev/null" } = options;
  const { program = `'${built("orvana-harness")}'` } = options;
  home.write(
    `bin/${name}`,
    // LeakSanitizer, in the sanitizers' builds, cannot work in a traced process.
    `#!/bin/sh\nexport ASAN_OPTIONS="\${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"\n` +
      (umask ? `umask ${umask}\n` : "") +
      `exec strace -f -qq -o '${log}' ${path ? `-P '${path}' ` : ""}-e trace=${kind} ` +
      `-e inject=${kind}:${fault}:when=${when} ${program} "$@"\n`,
    0o755,
  );
  return home.path(`bin/${name}`);
}

/**
 * Runs `run(harness)`, which resolves with a whole reply, in a harness that is killed at call
 * `number` of `kind`, or given `fault` there, for each number until a run is neither cut nor
 * failed. After each cut, and once every process of the home has ended, `check(when)` judges what
 * it left. `reset()` comes before each run. With `umask`, the program runs under it. With
 * `settle(harness)`, what a whole reply sets going goes on until that resolves, and counts as cut
 * when any process of it was. Resolves with the number of cuts.
 */
export async function cutAtEveryCall(scope, home, options) {
  const { kind, run, reset, check, product, program = built("orvana-harness"), umask } = options;
  const { fault = "signal=KILL", settle } = options;
  // A failed call may go unnoticed, so the trace tells whether there was one; a kill is seen, but
  // for one after the reply.
  const log = `${home.root}.trace`;
  scope.defer(() => fs.rmSync(log, { force: true }));
  const trace = () => fs.readFileSync(log, "utf8");
  const failed = () =>
    fault === "signal=KILL"
      ? settle !== undefined && trace().includes("killed by SIGKILL")
      : trace().includes("INJECTED");
  for (let number = 1; number <= MAX_CUTS; number++) {
    reset();
    const cutProgram = writeFaultyProgram(home, "cut-harness", {
      kind,
      fault,
      when: "$CUT_AT",
      umask,
      log,
      program: '"$CUT_PROGRAM"',
    });
    const cut = new Harness(scope, {
      home,
      product,
      program: cutProgram,
      env: { CUT_AT: String(number), CUT_PROGRAM: program },
    });
    const reply = await run(cut);
    if ("ok" in reply && settle) await settle(cut);
    if (!reply.error?.includes("exited")) {
      await cut.quit();
      await waitFor("the end of every process", () => home.processes().length === 0);
      if ("ok" in reply && !failed()) return number - 1;
    }
    await waitFor("the end of every process", () => home.processes().length === 0);
    await check(`cut at ${kind} ${number}`);
  }
  throw new Error(`still cut at ${kind} ${MAX_CUTS}`);
}
