import assert from "node:assert/strict";
import { mkdirSync, symlinkSync } from "node:fs";
import { createAuthority } from "../../standins/certificates.js";
import { message, RELAY_KEY, startRelay } from "../../standins/relay.js";
import { Harness } from "./harness.js";
import { CODEX, Home, REMOTE_SETTINGS } from "./home.js";
import { scopedTest } from "./scope.js";
import { waitFor } from "./wait.js";

export const OWNER = "owner-open-id-0001";

/** The application with the real Codex, a relay, and the stand-in of one chat `platform`. */
class Chat {
  #repliesRead = 0;

  async start(scope, kind, Platform) {
    const home = new Home(scope);
    mkdirSync(home.path("bin"));
    symlinkSync(CODEX, home.path("bin/codex"));
    const authority = createAuthority(home.root);
    const platform = scope.own(await new Platform().start(authority.issue("127.0.0.1")));
    const relay = scope.own(await startRelay());
    const product = { ...platform.product, relay_url: relay.url, ca_file: authority.caFile };
    const launch = () => Object.assign(this, { app: new Harness(scope, { home, product }) });
    Object.assign(this, { kind, home, platform, relay, launch });
    launch();
    await this.app.call("verify_and_save_relay_key", {
      apiKey: RELAY_KEY,
      preferredModel: "gpt-standin",
    });
    return this;
  }

  overview() {
    return this.app.call("get_remote_overview");
  }

  async status() {
    return (await this.overview()).channels.find(({ kind }) => kind === this.kind);
  }

  reaches(state) {
    return waitFor(state, async () => (await this.status()).state === state);
  }

  /** The channel's log lines of one direction, oldest first. */
  async log(direction) {
    const lines = (await this.overview()).logs.filter((line) => line.direction === direction);
    return lines.map((line) => line.summary).reverse();
  }

  stored() {
    return JSON.parse(this.home.read(REMOTE_SETTINGS))?.[this.kind];
  }

  /** Resolves with the command's whole reply. */
  saveCredentials(change = {}) {
    const credentials = { ...this.platform.credentials, ...change };
    return this.app.send(`save_${this.kind}_remote_credentials`, credentials);
  }

  async connectAndPair() {
    assert.equal((await this.saveCredentials()).error, undefined);
    await this.reaches("connected");
    const [reply] = await this.ask((await this.overview()).pairing_code);
    assert.match(reply.text, /^配对成功/);
  }

  /** Sends a message, and resolves with all that the bot has sent once its answer is out. */
  async ask(text, { from = OWNER, ...options } = {}) {
    const answered = (await this.log("out")).length;
    this.platform.deliver(from, text, options);
    await waitFor("the answer", async () => (await this.log("out")).length > answered);
    const replies = this.platform.replies.slice(this.#repliesRead);
    this.#repliesRead += replies.length;
    return replies;
  }

  /** The same, for a request to which the model says `words`. */
  turn(words, options) {
    this.relay.script.push(message(words));
    return this.ask("请回答", options);
  }
}

/** Gives a `test` whose body gets a `Chat`, and in which no fault or shown secret goes unnoticed. */
export function chatTests(kind, Platform) {
  return (name, body) =>
    scopedTest(name, async (scope) => {
      const chat = await new Chat().start(scope, kind, Platform);
      try {
        await body(chat);
      } finally {
        assert.deepEqual(chat.platform.faults, []);
      }
      const shown = JSON.stringify([await chat.overview(), chat.app.events]);
      for (const secret of chat.platform.secrets) assert.ok(!shown.includes(secret), secret);
    });
}

/** What holds for every platform that takes typed credentials and keeps a WebSocket. */
export function testChannelLife(test) {
  test("pairs one user, and runs nothing for a stranger or twice", async (chat) => {
    const { platform, relay } = chat;
    await chat.saveCredentials();
    await chat.reaches("connected");
    const [notice, ...more] = await chat.ask("做个页面");
    assert.match(notice.text, /^当前账号尚未完成安全配对/);
    assert.deepEqual([notice.title, more], [undefined, []]);
    await chat.ask((await chat.overview()).pairing_code);
    assert.deepEqual(chat.stored().allowed_users, [OWNER]);

    const [reply] = await chat.turn("第一个回答", { id: "once" });
    assert.match(reply.text, /第一个回答/);
    assert.ok(relay.requests.at(-1).body.tools.length > 0, "it was Codex that asked");

    const requests = relay.requests.length;
    platform.cut();
    await chat.reaches("reconnecting");
    await chat.reaches("connected");
    platform.deliver(OWNER, "请回答", { id: "once" });
    platform.deliver("stranger-open-id", "删除所有文件");
    assert.equal((await chat.ask("/status")).length, 1);
    assert.deepEqual((await chat.log("in")).slice(-3), ["请回答", "删除所有文件", "/status"]);
    assert.equal((await chat.log("in")).length, 5);
    assert.equal((await chat.overview()).active_tasks, 0);
    assert.equal(relay.requests.length, requests);
  });

  test("ignores garbage, and returns after an oversized message", async (chat) => {
    const { platform } = chat;
    await chat.connectAndPair();
    const garbage = ["", "{", "[]", '{"op":0,"t":5,"d":7}', "[".repeat(1e5), "B\x7fcut"];
    for (const data of garbage) {
      for (const binary of [false, true]) platform.socket.send(data, { binary });
    }
    assert.equal((await chat.ask("/status")).length, 1);
    assert.equal(platform.sockets.length, 1);

    platform.socket.send(Buffer.alloc(17 << 20));
    await chat.reaches("reconnecting");
    await chat.reaches("connected");
    assert.equal((await chat.ask("/status")).length, 1);
  });

  test("stops, starts by itself after a restart, and unbinds", async (chat) => {
    const { platform, kind: channel } = chat;
    const saidGoodbye = () => waitFor("a close", () => platform.socket.closeCode === 1005);
    await chat.connectAndPair();
    await chat.app.call("stop_remote_channel", { channel });
    assert.equal((await chat.status()).state, "idle");
    await saidGoodbye();

    await chat.app.call("start_remote_channel", { channel });
    await chat.reaches("connected");
    // Neither a turn that hangs nor a peer that is deaf holds up the exit.
    const asked = new Promise((resolve) =>
      Object.assign(chat.relay.routes, { responses: resolve }),
    );
    platform.deliver(OWNER, "永不结束");
    await asked;
    platform.mute();
    assert.equal(await chat.app.quit(), 0);

    chat.launch();
    await chat.reaches("connected");
    assert.match((await chat.ask("/help")).at(-1).text, /\/status/);

    await chat.app.call("unbind_remote_channel", { channel });
    await saidGoodbye();
    assert.equal((await chat.status()).state, "unconfigured");
    assert.deepEqual([chat.stored().app_secret ?? null, chat.stored().allowed_users], [null, []]);
  });
}
