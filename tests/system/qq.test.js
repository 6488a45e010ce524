import assert from "node:assert/strict";
import { Qq } from "../standins/qq.js";
import { chatTests, OWNER, testChannelLife } from "./support/chat.js";
import { waitFor } from "./support/wait.js";

const test = chatTests("qq", Qq);

testChannelLife(test);

test("typed credentials are stored only when proved, and never sent in the clear", async (chat) => {
  assert.equal(
    await chat.app.refusal("start_remote_qr_binding", { channel: "qq" }),
    "QQ 通道请直接填写 QQ 开放平台 AppID 与 AppSecret 完成绑定",
  );
  const refusal = async (change) => (await chat.saveCredentials(change)).error;
  assert.equal(await refusal({ appId: " " }), "请输入 QQ 机器人 AppID 和 AppSecret");
  assert.equal(await refusal({ appSecret: "x" }), "QQ 机器人鉴权被拒绝：invalid appid or secret");
  chat.platform.gatewayUrl = "ws://gateway.qq.test/websocket";
  assert.match(await refusal(), /^QQ Gateway 地址必须使用 https:/);
  assert.equal((await chat.status()).configured, false);

  chat.platform.gatewayUrl = null;
  const { appSecret } = chat.platform.credentials;
  assert.equal(await refusal({ appSecret: ` ${appSecret} ` }), undefined);
  assert.deepEqual([chat.stored().enabled, chat.stored().app_secret], [true, appSecret]);
});

test("a reply goes in numbered chunks, and ends at one that is refused", async (chat) => {
  const { platform } = chat;
  await chat.connectAndPair();
  const long = "长".repeat(2801);
  const group = "a/b?c";
  assert.deepEqual(
    await chat.turn(long, { id: "asked", group }),
    [1400, 1400, 1].map((length, index) => ({
      to: `groups/${group}`,
      text: long.slice(0, length),
      id: "asked",
      number: index + 1,
    })),
  );

  const tokens = platform.tokensIssued;
  platform.accepts = ({ number }) => number !== 2;
  const sent = (await chat.turn(long)).map(({ to, number }) => [to, number]);
  assert.deepEqual(sent, [[`users/${OWNER}`, 1]]);
  assert.deepEqual(await chat.log("err"), ['QQ 回复失败 (HTTP 429): {"message":"slow down"}']);
  await chat.ask("/status");
  assert.equal(platform.tokensIssued, tokens + 1);
});

test("heartbeats carry the last number, and a reconnection keeps the token", async (chat) => {
  const { platform } = chat;
  platform.heartbeatInterval = 5000;
  await chat.connectAndPair();
  await waitFor("a heartbeat", () => platform.heartbeats.at(-1) === platform.socket.sequence);

  const tokens = platform.tokensIssued;
  platform.socket.send(JSON.stringify({ op: 7 }));
  await chat.reaches("reconnecting");
  await chat.reaches("connected");
  assert.equal(platform.tokensIssued, tokens);
});
