// Peers that quote the key back in every error they can give. Whatever they say, the key reaches
// no chat, no log line, no event and no answer to the page, not even in part.

import assert from "node:assert/strict";
import { Feishu } from "../standins/feishu.js";
import { Hub } from "../standins/hub.js";
import { Qq } from "../standins/qq.js";
import { answer, eventStream, RELAY_KEY, startRelay } from "../standins/relay.js";
import { WeChat } from "../standins/wechat.js";
import { Harness } from "./support/harness.js";
import { Home, SETTINGS } from "./support/home.js";
import { Desk, SCRIPTED_CODEX } from "./support/phone.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

// Any six characters of the key's end would be a piece of it. Its start is a common word.
const pieces = Array.from({ length: RELAY_KEY.length - 13 }, (_, i) =>
  RELAY_KEY.slice(i + 8, i + 14),
);
const assertNoPieceIn = (what, value) => {
  const text = JSON.stringify(value);
  for (const piece of pieces) assert.ok(!text.includes(piece), `${what} holds ${piece}: ${text}`);
};

// What a careless relay says: the key that it was sent, a long way in, so that a cut falls in it.
const quoting = (request) =>
  `${"x".repeat(115)} Incorrect API key provided: ${request.headers.authorization.slice(7)}.`;
const refusing =
  (status) =>
  (request, ...exchange) =>
    answer(status, { error: { message: quoting(request) } })(request, ...exchange);
const failingStream = (request, ...exchange) =>
  answer(200, eventStream([{ type: "error", message: quoting(request) }]))(request, ...exchange);

scopedTest("a key that peers quote back reaches no chat, log, event or answer", async (scope) => {
  const desk = await Desk.open(scope, { wechat: WeChat }, { codex: null });
  const { relay, preview, home, app } = desk;
  const replies = [];
  for (const route of [refusing(401), failingStream]) {
    relay.routes.responses = route;
    replies.push(await desk.say("wechat", "/fast go"));
  }
  assert.match(replies[0], /^中转直连返回 HTTP 401：.* provided: sk-\.\.\.6789/);
  assert.match(replies[1], /^上游模型返回错误：x+ Incorrect API key provided: sk-\.\.\.6789\.$/);

  home.write("CodexRemote/index.html", "<!doctype html><p>page</p>");
  preview.script.push({ status: 400, body: { ok: false, error: `refused ${RELAY_KEY}` } });
  replies.push(await desk.say("wechat", "/preview index.html"));
  assert.match(replies[2], /refused sk-\.\.\.6789/);
  // The user's own words too: a log line is cut short, but never in a key.
  replies.push(await desk.say("wechat", `${"y".repeat(50)} ${RELAY_KEY} Bearer abc.def-ghi`));
  assertNoPieceIn("the chat", desk.wechat.replies);

  const { logs } = await desk.overview();
  assertNoPieceIn("the log", logs);
  assert.ok(logs.some(({ summary }) => summary === `${"y".repeat(50)} sk-...678`));

  await app.call("plugin:event|emit", {
    event: "remote-channels-updated",
    payload: { quoted: `${RELAY_KEY}\n"Authorization": "Bearer abc.def-ghi"` },
  });
  const [event] = app.payloads("remote-channels-updated").filter((payload) => payload);
  assert.deepEqual(event, { quoted: 'sk-...6789\n"Authorization": "Bearer sk-...-ghi"' });

  const endpoint = `https://example.com/${RELAY_KEY}`;
  const launcher = await app.call("set_custom_endpoint", { url: endpoint });
  assertNoPieceIn("an answer", launcher);
  assert.equal(launcher.custom_endpoint_url, "https://example.com/sk-...6789");
  await desk.quit();
});

scopedTest(
  "a Codex turn whose relay quotes the key back tells the chat no piece of it",
  async (scope) => {
    const desk = await Desk.open(scope, { wechat: WeChat });
    desk.relay.routes.responses = refusing(400);
    const reply = await desk.say("wechat", "hello");
    assert.match(reply, /sk-\.\.\.6789/);
    assertNoPieceIn("the chat", desk.wechat.replies);
    assertNoPieceIn("the log", (await desk.overview()).logs);
    await desk.quit();
  },
);

scopedTest("the hub hears no piece of the key that the relay quotes back", async (scope) => {
  const desk = await Desk.open(scope, { cloud_hub: Hub }, { bound: false, codex: null });
  await desk.app.call("update_remote_settings", { cloudHubEnabled: true });
  await desk.connected("cloud_hub");
  for (const route of [refusing(401), failingStream]) {
    desk.relay.routes.responses = route;
    assert.match(await desk.say("cloud_hub", "/fast go"), /sk-\.\.\.6789/);
  }
  assertNoPieceIn("the hub", [desk.cloud_hub.replies, desk.cloud_hub.progress]);
  await desk.quit();
});

scopedTest("the hub hears no piece of a key that a turn streams in two", async (scope) => {
  const desk = await Desk.open(scope, { cloud_hub: Hub }, { bound: false, codex: SCRIPTED_CODEX });
  await desk.app.call("update_remote_settings", { cloudHubEnabled: true });
  await desk.connected("cloud_hub");
  const delta = (text) => ({ method: "item/agentMessage/delta", params: { delta: text } });
  const turn = [
    { result: { turn: { id: "turn" } } },
    ...[
      "the key is ",
      RELAY_KEY.slice(0, 12),
      RELAY_KEY.slice(12),
      ", and Bearer",
      " abc.def-ghi",
    ].map(delta),
    { method: "turn/completed", params: { turn: { id: "turn", status: "completed" } } },
  ];
  desk.scriptCodex({ "turn/start": turn });
  assert.match(await desk.say("cloud_hub", "hello"), /^the key is sk-\.\.\.6789, and Bearer sk-/);
  assertNoPieceIn("the hub", [desk.cloud_hub.replies, desk.cloud_hub.progress]);
  const streamed = desk.cloud_hub.progress.map(({ delta }) => delta ?? "").join("");
  assert.equal(streamed, "the key is sk-...6789, and Bearer sk-...-ghi");
  await desk.quit();
});

scopedTest(
  "a platform that quotes back a secret being proved tells the page none of it",
  async (scope) => {
    const desk = await Desk.open(scope, { feishu: Feishu, qq: Qq }, { bound: false, codex: null });
    const secret = "proved-secret-0123456789";
    desk.feishu.routes["POST /callback/ws/endpoint"] = ({ json }) => ({
      code: 514,
      msg: `bad app ${json.AppSecret}`,
    });
    desk.qq.routes["POST /app/getAppAccessToken"] = ({ json }) => ({
      code: 100016,
      message: `invalid secret ${json.clientSecret}`,
    });
    for (const [command, appId] of [
      ["save_feishu_remote_credentials", desk.feishu.appId],
      ["save_qq_remote_credentials", desk.qq.appId],
    ]) {
      const refusal = await desk.app.refusal(command, { appId, appSecret: secret });
      assert.match(refusal, /sk-\.\.\.6789$/, command);
      assert.ok(!refusal.includes(secret.slice(8, 14)), `${command}: ${refusal}`);
    }
    await desk.quit();
  },
);

// Where a cut to a length falls in the key, and a peer that quotes only the key's start. What a cut
// would leave of the key is its start, which no mask and no model name begins with.
scopedTest(
  "no piece of the key is left by a cut or by a peer that quotes a part",
  async (scope) => {
    const desk = await Desk.open(
      scope,
      { wechat: WeChat, cloud_hub: Hub },
      { codex: SCRIPTED_CODEX },
    );
    const keyStart = RELAY_KEY.slice(0, 4);
    const delta = (text) => ({ method: "item/agentMessage/delta", params: { delta: text } });
    const completed = {
      method: "turn/completed",
      params: { turn: { id: "turn", status: "completed" } },
    };
    const cases = [
      {
        what: "a relay that quotes the key's start",
        relay: (request, ...exchange) =>
          answer(401, { error: { message: `bad key ${RELAY_KEY.slice(0, 14)}` } })(
            request,
            ...exchange,
          ),
        say: "/fast go",
        reply: /bad key sk-\.\.\./,
      },
      {
        what: "the cap of a line that codex exec writes on standard error",
        codex: {
          "app-server": [{ stderr: "unknown subcommand" }, { exit: 2 }],
          exec: [{ stderr: `${"y".repeat(2042)} ${RELAY_KEY}` }, { exit: 1 }],
        },
        say: "hello",
        reply: /codex 返回非零状态（y+/,
      },
      {
        what: "the cap of a turn's text",
        codex: {
          "turn/start": [
            { result: { turn: { id: "turn" } } },
            ...["x ".repeat((1 << 19) - 3), `${RELAY_KEY} and more`].map(delta),
            completed,
          ],
        },
        say: "hello",
        reply: /^x x x/,
      },
      {
        what: "the quote of an argument",
        say: `/model ${"m".repeat(194)} ${RELAY_KEY}`,
        reply: /^所选模型 `m{194} …` 不在/,
      },
    ];
    const wechatReplies = async () =>
      (await desk.overview()).logs.filter(
        ({ channel, direction }) => channel === "wechat" && direction === "out",
      ).length;
    for (const [index, { what, relay, codex, say, reply }] of cases.entries()) {
      if (relay) desk.relay.routes.responses = relay;
      if (codex) desk.scriptCodex(codex);
      for (const channel of ["wechat", "cloud_hub"]) {
        assert.match(await desk.say(channel, say), reply, `${what} in ${channel}`);
      }
      // A long reply goes on in chunks after its first, which the next case must not take for its own.
      await waitFor(`the whole reply to ${what}`, async () => (await wechatReplies()) > index);
      const heard = [desk.wechat.replies, desk.cloud_hub.replies, desk.cloud_hub.progress];
      const { logs } = await desk.overview();
      for (const [where, value] of [
        ["a chat or the hub", heard],
        ["the log", logs],
      ]) {
        assertNoPieceIn(`${what}: ${where}`, value);
        assert.ok(!JSON.stringify(value).includes(keyStart), `${what}: ${where} holds ${keyStart}`);
      }
    }
    await desk.quit();
  },
);

scopedTest(
  "every secret of a login that the program reads is masked, after a restart too",
  async (scope) => {
    const relay = scope.own(await startRelay());
    const home = new Home(scope);
    const login = {
      OPENAI_API_KEY: "sk-personal-0123456789",
      tokens: {
        access_token: "access-token-0123456789",
        refresh_token: "refresh-token-0123456789",
        id_token: "id-token-0123456789",
      },
    };
    home.write(".codex/config.toml", 'model = "gpt-5"\n', 0o600);
    home.write(".codex/auth.json", JSON.stringify(login), 0o600);
    home.write(SETTINGS, JSON.stringify({ custom_codex_home: home.path(".codex") }));
    const secrets = [login.OPENAI_API_KEY, ...Object.values(login.tokens)];
    const quoted = Object.fromEntries(secrets.map((secret) => [secret, `bad: ${secret}`]));

    // Before the switch, the login is in the home; after it and a restart, in the snapshot only.
    for (const when of ["before the switch", "after the switch and a restart"]) {
      const app = new Harness(scope, { home, product: { relay_url: relay.url } });
      await app.call("get_companion_dashboard");
      await app.call("plugin:event|emit", { event: "quoted", payload: quoted });
      const [event] = app.payloads("quoted").filter((payload) => payload);
      for (const secret of secrets) {
        assert.ok(
          !JSON.stringify(event).includes(secret.slice(-8)),
          `${when}: ${JSON.stringify(event)}`,
        );
      }
      if (when === "before the switch") {
        await app.call("verify_and_save_relay_key", {
          apiKey: RELAY_KEY,
          preferredModel: "gpt-standin",
        });
        assert.ok(!home.read(".codex/auth.json").includes(login.OPENAI_API_KEY));
      }
      assert.equal(await app.quit(), 0);
    }
  },
);
