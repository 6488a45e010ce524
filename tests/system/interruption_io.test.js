// A real kill -9 at each write during a switch of the personal home to the relay and during the way
// back: the promises of interruption.test.js. (An I/O error at a write would reach the program's
// own answers too, which are written the same way.)

import assert from "node:assert/strict";
import { cutRestore, cutSwitchToRelay } from "./support/home_cuts.js";
import { scopedTest } from "./support/scope.js";

for (const [name, cut] of [
  ["switch", cutSwitchToRelay],
  ["restore", cutRestore],
]) {
  scopedTest(`a kill at any write of a ${name} loses nothing`, async (scope, t) => {
    const cuts = await cut(scope, ["write"]);
    t.diagnostic(`cuts of each kind: ${JSON.stringify(cuts)}`);
    assert.ok(cuts.write > 0);
  });
}
