// A real kill -9 at each flush of a switch of the personal home to the relay, with the promises of
// interruption.test.js.

import assert from "node:assert/strict";
import { FLUSH_KINDS } from "./support/cuts.js";
import { cutSwitchToRelay } from "./support/home_cuts.js";
import { scopedTest } from "./support/scope.js";

scopedTest("a kill at any flush of a switch loses, leaks and blames nothing", async (scope, t) => {
  const cuts = await cutSwitchToRelay(scope, FLUSH_KINDS);
  t.diagnostic(`cuts of each kind: ${JSON.stringify(cuts)}`);
  assert.ok(cuts.fsync > 0);
});
