import assert from "node:assert/strict";
import { setTimeout as sleep } from "node:timers/promises";
import { Feishu } from "../standins/feishu.js";
import { chatTests, OWNER, testChannelLife } from "./support/chat.js";
import { scanQr } from "./support/scanner.js";
import { waitFor } from "./support/wait.js";

const test = chatTests("feishu", Feishu);
const FINAL = "✅ Codex 回复";

const beginBinding = ({ app }) => app.call("start_remote_qr_binding", { channel: "feishu" });

testChannelLife(test);

test("a scanned code binds the bot and pairs its owner", async (chat) => {
  const { platform } = chat;
  const session = await beginBinding(chat);
  assert.equal(scanQr(chat.home, session.qr_svg), platform.qrUrl);
  assert.deepEqual([session.user_code, session.expires_in], ["ABCD-1234", 900]);
  assert.equal((await chat.status()).state, "waiting_qr");

  platform.polls.push({ error: "authorization_pending" });
  platform.approve(OWNER);
  await chat.reaches("connected");
  assert.equal((await chat.overview()).active_qr, null);
  const { enabled, owner_open_id, allowed_users } = chat.stored();
  assert.deepEqual([enabled, owner_open_id, allowed_users], [true, OWNER, [OWNER]]);
  await waitFor("the first ping", () => platform.pings === 1);
});

test("a code that is denied or expires says so", async (chat) => {
  const endings = [
    [{ error: "access_denied", error_description: "不同意" }, "飞书授权未通过：不同意", "error"],
    [{ error: "expired_token" }, "飞书二维码已过期，请重新生成。", "unconfigured"],
  ];
  for (const [answer, message, state] of endings) {
    chat.platform.polls.push(answer);
    await beginBinding(chat);
    await waitFor(message, async () => (await chat.overview()).active_qr.message === message);
    assert.equal((await chat.status()).state, state);
  }
});

test("typed credentials are stored only when proved, and never sent in the clear", async (chat) => {
  const { platform } = chat;
  const refusals = [
    [{ appSecret: " " }, /^请输入飞书 App ID 和 App Secret$/],
    [{ appSecret: "wrong" }, /^飞书校验失败 \(code=514\): auth failed$/],
    [{ domain: "http://open.feishu.test" }, /必须使用 https:\/\/ 加密地址/],
  ];
  for (const [change, error] of refusals) {
    assert.match((await chat.saveCredentials(change)).error, error);
  }
  assert.equal((await chat.status()).configured, false);

  const { appId } = platform.credentials;
  for (const domain of [` ${platform.origin}// `, "no.scheme.test"]) {
    assert.equal((await chat.saveCredentials({ appId: ` ${appId} `, domain })).error, undefined);
    assert.deepEqual([chat.stored().domain, chat.stored().app_id], [platform.origin, appId]);
  }

  platform.socketOrigin = "ws://gateway.feishu.test";
  assert.match((await chat.saveCredentials()).error, /^飞书长连接地址必须使用 https:[^?]*$/);
});

test("a reply fills its card, or comes as text when it cannot", async (chat) => {
  const { platform } = chat;
  await chat.connectAndPair();
  const [card, ...none] = await chat.turn("短回答", { fragments: 3 });
  assert.deepEqual([card.to, card.title, card.colour, none], [`oc_${OWNER}`, FINAL, "green", []]);
  assert.equal(card.earlier[0].title, "⚡ Codex 正在处理…");
  assert.equal(platform.unacknowledged.size, 0);

  const long = "长".repeat(5801);
  const [left, ...chunks] = await chat.turn(long);
  assert.notEqual(left.title, FINAL);
  assert.deepEqual(
    chunks.map(({ text }) => text),
    [long.slice(0, 3600), long.slice(3600)],
  );

  platform.beforeUpdate = () => false;
  assert.deepEqual((await chat.turn("改不了卡片"))[1], { to: `oc_${OWNER}`, text: "改不了卡片" });
  assert.equal(platform.requests.filter(({ path }) => path.includes("access_token")).length, 1);
});

test("a slow progress update does not erase the final card", async (chat) => {
  await chat.connectAndPair();
  let finish;
  chat.relay.routes.responses = (_request, response) => {
    const event = (fields) => `data: ${JSON.stringify(fields)}\n\n`;
    const delta = event({ type: "response.output_text.delta", delta: "字" });
    const timer = setInterval(() => response.write(delta), 50);
    response.on("close", () => clearInterval(timer));
    finish = () => {
      clearInterval(timer);
      response.end(event({ type: "response.completed" }));
    };
  };
  let update;
  chat.platform.beforeUpdate = ({ title }) => {
    if (title === FINAL || update) return true;
    finish();
    update = sleep(500, true);
    return update;
  };
  await chat.ask("/fast 写几个字");
  await update;
  const card = chat.platform.replies.at(-1);
  assert.equal(card.title, FINAL);
  assert.equal(card.earlier[1].title, "⚡ Codex 正在生成…");
  assert.match(card.earlier[1].text, /^字+$/);
});
