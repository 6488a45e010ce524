// A real kill -9 at each call of each kind that changes the disk during a switch of the personal
// home to the relay; interruption_flush.test.js cuts its flushes. No cut may leave a credential
// beside a provider that does not own it, or lose the login; the next start leaves none of the
// program's temporary files or unfinished journals behind, and a retry is never told that the user
// changed something.

import assert from "node:assert/strict";
import { CHANGE_KINDS } from "./support/cuts.js";
import { cutSwitchToRelay } from "./support/home_cuts.js";
import { scopedTest } from "./support/scope.js";

scopedTest(
  "a kill at any file operation of a switch loses, leaks and blames nothing",
  async (scope, t) => {
    const cuts = await cutSwitchToRelay(scope, CHANGE_KINDS);
    t.diagnostic(`cuts of each kind: ${JSON.stringify(cuts)}`);
    for (const kind of ["rename", "unlink", "unlinkat", "mkdir"]) assert.ok(cuts[kind] > 0, kind);
  },
);
