// Quitting in the middle of a long operation ends every process that it started within 2 s, and
// leaves each file that it writes as it was or whole.

import assert from "node:assert/strict";
import * as fs from "node:fs";
import { describe } from "node:test";
import { codexImage, writeCodexApp } from "../standins/codex_app.js";
import { halfOf } from "../standins/downloads.js";
import { answer, shellCall, stall, startRelay } from "../standins/relay.js";
import { WeChat } from "../standins/wechat.js";
import { Harness } from "./support/harness.js";
import { Home, SETTINGS } from "./support/home.js";
import { APPLICATIONS, standInForMac } from "./support/mac.js";
import { Desk, REMOTE_SETTINGS } from "./support/phone.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

const PROMISED_MS = 2000;

// What a write or a download that was cut short would leave behind.
const UNFINISHED = /\.tmp-\d+-\d+-\d+$|\.orvana-install-|\.dmg$|\/mount-/;

// Each begins an operation, waits until it is well under way, and says which files it writes.
const operations = {
  async "a phone turn while its command runs"(scope) {
    const desk = await Desk.open(scope, { wechat: WeChat });
    const { app, home, relay, wechat } = desk;
    relay.script.push(shellCall("touch began; sleep 100; echo x > f"));
    wechat.deliver("do it");
    await waitFor("the command", () => home.read("CodexRemote/began") !== null);
    return { app, home, written: [REMOTE_SETTINGS, "CodexRemote/f"] };
  },

  async "a search of a large page among many names for what it names"(scope) {
    const desk = await Desk.open(
      scope,
      { wechat: WeChat },
      { settings: { auto_publish_preview: true } },
    );
    const { app, home, relay, wechat } = desk;
    for (let i = 0; i < 2000; i++) fs.mkdirSync(home.path(`CodexRemote/${"x".repeat(200)}${i}`));
    relay.script.push(shellCall("head -c 1000000 /dev/zero | tr '\\0' x > index.html"));
    wechat.deliver("draw");
    await waitFor("the end of the turn", () => desk.modelRequests.length === 2);
    return { app, home, written: [REMOTE_SETTINGS] };
  },

  async "a download of the Codex app"(scope) {
    const home = new Home(scope);
    const { mirror, product } = await standInForMac(scope, home);
    writeCodexApp(home.path(`${APPLICATIONS}/Codex.app`));
    const image = codexImage({ version: "26.2.0" });
    const asset = mirror.publish("26.2.0", image, { serve: halfOf(image, { stall: true }) });
    const app = new Harness(scope, { home, product });
    app.send("install_codex_release", asset);
    const progress = () => app.payloads("codex-install-progress");
    await waitFor("half of the app", () => progress().some((p) => p.downloaded_bytes > 0));
    return { app, home, written: [SETTINGS, ...names(home, APPLICATIONS)] };
  },

  async "a probe of relays that never answer"(scope) {
    const silent = async () => scope.own(await startRelay({ routes: { health: stall } }));
    const lines = [await silent(), await silent(), await silent()];
    const official = await silent();
    const endpoints = lines.map(({ origin }, i) => ({ id: `silent-${i}`, url: origin }));
    const publisher = scope.own(await startRelay({ routes: { health: answer(200, endpoints) } }));
    const home = new Home(scope);
    home.write(SETTINGS, JSON.stringify({ manifest_url: `${publisher.origin}/health` }));
    const app = new Harness(scope, { home, product: { relay_url: official.url } });
    app.send("probe_endpoints");
    const asked = (relay) => relay.requests.length > 0;
    await waitFor("every line to be asked", () => [...lines, official].every(asked));
    return { app, home, written: [SETTINGS] };
  },
};

function names(home, directory) {
  return Object.keys(home.files(directory));
}

function unfinished(home) {
  return Object.keys(home.files()).filter((name) => UNFINISHED.test(`/${name}`));
}

// Only a record can be told to be whole; anything else must be as it was.
function isWhole(name, text) {
  try {
    return name.endsWith(".json") && JSON.parse(text) !== null;
  } catch {
    return false;
  }
}

describe("quitting", { concurrency: 3 }, () => {
  for (const [name, begin] of Object.entries(operations)) {
    scopedTest(`in the middle of ${name} ends it at once and damages nothing`, async (scope) => {
      const { app, home, written } = await begin(scope);
      const before = Object.fromEntries(written.map((file) => [file, home.read(file)]));

      const exited = app.quit();
      await waitFor("the end of every process", () => home.processes().length === 0, {
        timeout: PROMISED_MS,
      });
      assert.equal(await exited, 0);

      assert.deepEqual(unfinished(home), []);
      for (const [file, old] of Object.entries(before)) {
        const now = home.read(file);
        assert(now === old || isWhole(file, now), `${file} is damaged`);
      }
    });
  }
});
