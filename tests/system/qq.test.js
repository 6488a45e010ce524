// QQ's less travelled paths.

import assert from "node:assert/strict";
import { Qq } from "../standins/qq.js";
import { message } from "../standins/relay.js";
import { Desk } from "./support/phone.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

scopedTest("a gateway that would get the token in the clear is refused", async (scope) => {
  const { qq, app } = await Desk.open(scope, { qq: Qq }, { bound: false });
  qq.routes["GET /gateway"] = () => ({ url: "ws://gateway.qq.test/websocket" });
  const { appId, appSecret } = qq;
  assert.match(
    await app.refusal("save_qq_remote_credentials", { appId, appSecret }),
    /^QQ Gateway 地址必须使用 https:/,
  );
});

scopedTest("a refused chunk ends its reply and drops the token", async (scope) => {
  const desk = await Desk.open(scope, { qq: Qq });
  const { qq } = desk;
  const route = "POST /v2/*/*/messages";
  const accept = qq.routes[route];
  qq.routes[route] = (request, response, ...segments) => {
    if (request.json.msg_seq !== 2) return accept(request, response, ...segments);
    response.writeHead(429).end("slow down");
  };
  desk.relay.script.push(message("长".repeat(2801)));
  qq.deliver("hello");
  await waitFor("the end", async () => (await desk.overview()).logs[0].direction === "out");
  assert.equal((await desk.overview()).logs[1].summary, "QQ 回复失败 (HTTP 429): slow down");
  assert.deepEqual([qq.replies.length, qq.tokens], [1, 1]);
  await desk.say("qq", "/status");
  assert.equal(qq.tokens, 2);
  await desk.quit();
});

scopedTest("a heartbeat carries the last number, and a stop says goodbye", async (scope) => {
  const { qq, app } = await Desk.open(scope, { qq: Qq });
  const [socket] = qq.sockets;
  const heard = {};
  socket.on("message", (text) => Object.assign(heard, JSON.parse(text)));
  socket.on("close", (code) => Object.assign(heard, { code }));
  qq.send({ op: 11, s: 41 });
  await waitFor("the heartbeat", () => heard.op === 1 && heard.d === 41);
  await app.call("stop_remote_channel", { channel: "qq" });
  assert.equal(await waitFor("the end", () => heard.code), 1005);
});
