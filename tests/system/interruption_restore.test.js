// A real kill -9 at each call of each kind that changes the disk, during the way back of the
// personal home from the relay: the same promises as for the switch there.

import assert from "node:assert/strict";
import { CHANGE_KINDS, FLUSH_KINDS } from "./support/cuts.js";
import { cutRestore } from "./support/home_cuts.js";
import { scopedTest } from "./support/scope.js";

scopedTest(
  "a kill at any file operation of a restore loses, leaks and blames nothing",
  async (scope, t) => {
    const cuts = await cutRestore(scope, [...CHANGE_KINDS, ...FLUSH_KINDS]);
    t.diagnostic(`cuts of each kind: ${JSON.stringify(cuts)}`);
    for (const kind of ["rename", "unlink", "fsync"]) assert.ok(cuts[kind] > 0, kind);
  },
);
