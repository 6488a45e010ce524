// Feishu's less travelled paths.

import assert from "node:assert/strict";
import { Feishu } from "../standins/feishu.js";
import { DEFAULT_REPLY } from "../standins/relay.js";
import { Desk } from "./support/phone.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

scopedTest("a reply comes as text when its card cannot be changed", async (scope) => {
  const desk = await Desk.open(scope, { feishu: Feishu });
  const { feishu } = desk;
  feishu.routes["PATCH /open-apis/im/v1/messages/*"] = () => ({ code: 230020 });
  assert.equal(await desk.say("feishu", "hello"), DEFAULT_REPLY);
  assert.deepEqual([feishu.cards.length, feishu.cards[0].length], [1, 1]);
  await desk.quit();
});

scopedTest("a registration outlives a bad answer, and says when it has expired", async (scope) => {
  const desk = await Desk.open(scope, { feishu: Feishu }, { bound: false });
  await desk.app.call("start_remote_qr_binding", { channel: "feishu" });
  const answers = ["<html>", '{"error":"expired_token"}'];
  desk.feishu.routes["POST /oauth/v1/app/registration"] = (_request, response) => {
    response.writeHead(400).end(answers.shift());
  };
  await waitFor("the expiry", async () => (await desk.overview()).active_qr.status === "expired");
  const { active_qr, logs } = await desk.overview();
  assert.equal(active_qr.message, "飞书二维码已过期，请重新生成。");
  assert.equal(logs[0].summary, "飞书扫码轮询异常：飞书轮询响应 JSON 无效");
  assert.equal((await desk.status("feishu")).state, "unconfigured");
  await desk.quit();
});
