// A real I/O error at each call of each kind that changes the disk or makes it last, during a
// switch of the personal home to the relay and during the way back: the promises of
// interruption.test.js, and the failed command is never the last word.

import assert from "node:assert/strict";
import { CHANGE_KINDS, FLUSH_KINDS } from "./support/cuts.js";
import { cutRestore, cutSwitchToRelay } from "./support/home_cuts.js";
import { scopedTest } from "./support/scope.js";

for (const [name, cut] of [
  ["switch", cutSwitchToRelay],
  ["restore", cutRestore],
]) {
  scopedTest(
    `an I/O error at any file operation of a ${name} loses and blames nothing`,
    async (scope, t) => {
      const cuts = await cut(scope, [...CHANGE_KINDS, ...FLUSH_KINDS], "error=EIO");
      t.diagnostic(`failures of each kind: ${JSON.stringify(cuts)}`);
      for (const kind of ["rename", "unlink", "fsync"]) assert.ok(cuts[kind] > 0, kind);
    },
  );
}
