// A real kill -9 at each flush of a switch of the personal home to the relay, with the promises of
// interruption.test.js.

import assert from "node:assert/strict";
import { RELAY_KEY, startRelay } from "../standins/relay.js";
import { FLUSH_KINDS } from "./support/cuts.js";
import { Home } from "./support/home.js";
import { cutHomeChange, homeCopies, writePersonalHome } from "./support/home_cuts.js";
import { scopedTest } from "./support/scope.js";

scopedTest("a kill at any flush of a switch loses, leaks and blames nothing", async (scope, t) => {
  const relay = scope.own(await startRelay());
  const home = new Home(scope);
  writePersonalHome(home);
  const copies = homeCopies(scope, home);
  copies.keep("official");
  const cuts = await cutHomeChange(scope, {
    home,
    product: { relay_url: relay.url },
    copies,
    start: "official",
    command: "verify_and_save_relay_key",
    args: { apiKey: RELAY_KEY, preferredModel: "gpt-standin" },
    kinds: FLUSH_KINDS,
  });
  t.diagnostic(`cuts of each kind: ${JSON.stringify(cuts)}`);
  assert.ok(cuts.fsync > 0);
});
