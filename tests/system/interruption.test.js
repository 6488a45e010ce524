// A real kill -9 at each call of each kind that changes the disk during a switch of the personal
// home to the relay; interruption_flush.test.js cuts its flushes. No cut may leave a credential
// beside a provider that does not own it, or lose the login; the next start leaves none of the
// program's temporary files or unfinished journals behind, and a retry is never told that the user
// changed something.

import assert from "node:assert/strict";
import { RELAY_KEY, startRelay } from "../standins/relay.js";
import { CHANGE_KINDS } from "./support/cuts.js";
import { Home } from "./support/home.js";
import { cutHomeChange, homeCopies, writePersonalHome } from "./support/home_cuts.js";
import { scopedTest } from "./support/scope.js";

scopedTest(
  "a kill at any file operation of a switch loses, leaks and blames nothing",
  async (scope, t) => {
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
      kinds: CHANGE_KINDS,
    });
    t.diagnostic(`cuts of each kind: ${JSON.stringify(cuts)}`);
    for (const kind of ["rename", "unlink", "unlinkat", "mkdir"]) assert.ok(cuts[kind] > 0, kind);
  },
);
