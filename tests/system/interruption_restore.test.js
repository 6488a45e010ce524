// A real kill -9 at each call of each kind that changes the disk, during the way back of the
// personal home from the relay: the same promises as for the switch there.

import assert from "node:assert/strict";
import { RELAY_KEY, startRelay } from "../standins/relay.js";
import { CHANGE_KINDS, FLUSH_KINDS } from "./support/cuts.js";
import { Harness } from "./support/harness.js";
import { Home } from "./support/home.js";
import { cutHomeChange, homeCopies, writePersonalHome } from "./support/home_cuts.js";
import { scopedTest } from "./support/scope.js";

scopedTest(
  "a kill at any file operation of a restore loses, leaks and blames nothing",
  async (scope, t) => {
    const relay = scope.own(await startRelay());
    const product = { relay_url: relay.url };
    const home = new Home(scope);
    writePersonalHome(home);
    const app = new Harness(scope, { home, product });
    await app.call("verify_and_save_relay_key", {
      apiKey: RELAY_KEY,
      preferredModel: "gpt-standin",
    });
    assert.equal(await app.quit(), 0);
    const copies = homeCopies(scope, home);
    copies.keep("relay");
    const cuts = await cutHomeChange(scope, {
      home,
      product,
      copies,
      start: "relay",
      command: "switch_to_official_mode",
      args: {},
      kinds: [...CHANGE_KINDS, ...FLUSH_KINDS],
      ends: "official",
    });
    t.diagnostic(`cuts of each kind: ${JSON.stringify(cuts)}`);
    for (const kind of ["rename", "unlink", "fsync"]) assert.ok(cuts[kind] > 0, kind);
  },
);
