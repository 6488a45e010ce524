// Binding each platform, and what is particular to it.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import * as fs from "node:fs";
import * as path from "node:path";
import { describe } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { Feishu } from "../standins/feishu.js";
import { Hub } from "../standins/hub.js";
import { Qq } from "../standins/qq.js";
import {
  DEFAULT_REPLY,
  eventStream,
  message,
  RELAY_KEY,
  responseEvents,
  stall,
} from "../standins/relay.js";
import { WeChat } from "../standins/wechat.js";
import { Desk, REMOTE_SETTINGS } from "./support/phone.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

const bind = ({ app }, channel) => app.call("start_remote_qr_binding", { channel });
const qrStatus = (desk, status) =>
  waitFor(
    `the code to be ${status}`,
    async () => (await desk.overview()).active_qr.status === status,
  );

function scan(home, svg) {
  home.write("code.svg", svg);
  execFileSync("rsvg-convert", ["-o", home.path("code.png"), home.path("code.svg")]);
  const options = { encoding: "utf8", stdio: "pipe" };
  return execFileSync("zbarimg", ["--raw", "--quiet", home.path("code.png")], options).trim();
}

describe("platforms", { concurrency: 4 }, () => {
  scopedTest("WeChat is bound by a code that a scanner reads, across a redirect", async (scope) => {
    const desk = await Desk.open(scope, { wechat: WeChat }, { bound: false });
    const { wechat } = desk;
    assert.equal(scan(desk.home, (await bind(desk, "wechat")).qr_svg), wechat.qrUrl);
    assert.equal((await desk.status("wechat")).state, "waiting_qr");

    const other = scope.own(await new WeChat().start(desk.tls));
    wechat.login = { status: "scaned_but_redirect", redirect_host: new URL(other.origin).host };
    await qrStatus(desk, "scanned");
    other.confirm({ baseurl: "http://in-the-clear.test" });
    await desk.connected("wechat");
    assert.equal((await desk.overview()).active_qr, null);
    assert.equal(desk.settings.wechat.base_url, wechat.origin);
    assert.equal(desk.home.mode(REMOTE_SETTINGS), 0o600);

    assert.equal(await desk.say("wechat", "/fast hello"), DEFAULT_REPLY);
    assert.equal(wechat.replies.at(-1).contextToken, `ctx-${WeChat.USER}`);
    assert.deepEqual(
      wechat.typing.map(({ status }) => status),
      [1, 2],
    );
    await waitFor("the cursor", () => wechat.lastCursor === "cursor-1");

    wechat.confirm();
    await bind(desk, "wechat");
    await waitFor("a new login without the old cursor", () => wechat.lastCursor === "");
    await desk.quit();
  });

  scopedTest("a binding that cannot be saved is logged and kept nowhere", async (scope) => {
    const desk = await Desk.open(scope, { wechat: WeChat }, { bound: false });
    const { wechat } = desk;
    await bind(desk, "wechat");
    desk.blockRemoteSettings();
    wechat.confirm();
    const logs = async () => (await desk.overview()).logs;
    await waitFor("the line", async () => (await logs())[0].summary.startsWith("扫码绑定未能保存"));
    const { state, configured } = await desk.status("wechat");
    assert.deepEqual([state, configured, wechat.isListening], ["unconfigured", false, false]);
    await desk.quit();
  });

  scopedTest(
    "a binding that is cancelled or expires leaves the channel as it truly is",
    async (scope) => {
      const desk = await Desk.open(scope, { wechat: WeChat, feishu: Feishu });
      const { wechat, app } = desk;
      await bind(desk, "wechat");
      wechat.login = { status: "expired" };
      await qrStatus(desk, "expired");
      assert.equal((await desk.status("wechat")).state, "connected");

      await bind(desk, "feishu");
      await app.call("cancel_remote_qr_binding");
      assert.equal((await desk.status("feishu")).state, "connected");

      // The confirmation is on its way when the user unbinds.
      let confirm;
      wechat.routes["GET /ilink/bot/get_qrcode_status"] = () =>
        new Promise((resolve) => {
          confirm = resolve;
        });
      await bind(desk, "wechat");
      await waitFor("the status request", () => confirm);
      await app.call("unbind_remote_channel", { channel: "wechat" });
      wechat.confirm();
      confirm(wechat.login);
      assert.match(
        await app.refusal("start_remote_qr_binding", { channel: "qq" }),
        /^QQ 通道请直接填写/,
      );
      await desk.quit();
      assert.equal(desk.settings.wechat.bot_token, null);
    },
  );

  scopedTest(
    "WeChat sends files that decrypt, survives bad answers, and ends on an expired login",
    async (scope) => {
      const desk = await Desk.open(scope, { wechat: WeChat });
      const { wechat, home } = desk;
      const files = { "报告.bin": randomBytes(1 << 20), "photo.PNG": randomBytes(17) };
      for (const [name, bytes] of Object.entries(files)) {
        home.write(`CodexRemote/${name}`, bytes);
        assert.match(await desk.say("wechat", `/get ${name}`), /^📎 正在发送本机文件/);
        const sent = await waitFor("the file", () => wechat.files.pop());
        assert.ok(sent.bytes.equals(bytes));
        assert.equal(sent.isImage ? "photo.PNG" : sent.name, name);
      }
      fs.truncateSync(home.path("CodexRemote/photo.PNG"), 25 << 20);
      assert.equal(
        await desk.say("wechat", "/get photo.PNG"),
        "文件 `photo.PNG` 超过 20MB 发送上限（当前 25.0 MB）。",
      );

      wechat.pollScript.push("<html>", '{"msgs":[7,{"from_user_id":[]}]}');
      wechat.wake();
      assert.equal(
        (await desk.inState("wechat", "reconnecting")).last_error,
        "微信 getupdates JSON 解析失败",
      );
      await desk.connected("wechat");
      wechat.pollScript.push('{"errcode":0,"ret":-14}');
      wechat.wake();
      assert.match((await desk.inState("wechat", "error")).last_error, /^微信登录已失效/);
      await desk.quit();
    },
  );

  scopedTest(
    "WeChat takes a poll refused as unauthorized for an expired login, and a code in text for what it says",
    async (scope) => {
      const desk = await Desk.open(scope, { wechat: WeChat });
      const { wechat, app } = desk;
      const poll = wechat.routes["POST /ilink/bot/getupdates"];
      const expired = "微信登录已失效，请重新点击扫码绑定恢复在线";
      let polls = 0;
      for (const [answer, state, error] of [
        [(_, response) => void response.writeHead(401).end("{}"), "error", expired],
        [() => ({ ret: "-14", msgs: [] }), "error", expired],
        [() => ({ ret: "-1", msgs: [] }), "reconnecting", "微信服务端返回错误码 -1"],
      ]) {
        wechat.routes["POST /ilink/bot/getupdates"] = (...exchange) => {
          polls++;
          return answer(...exchange);
        };
        wechat.cut();
        const told = async () => {
          const status = await desk.status("wechat");
          return status.state === state && status.last_error === error;
        };
        await waitFor(`${state}: ${error}`, told, { timeout: 60_000 });
        const known = polls;
        if (state === "reconnecting") await waitFor("another poll", () => polls > known);
        assert.notEqual((await desk.status("wechat")).state, "connected", error);

        wechat.routes["POST /ilink/bot/getupdates"] = poll;
        if (state === "error") await app.call("start_remote_channel", { channel: "wechat" });
        await desk.connected("wechat", { timeout: 60_000 });
      }
      assert.match(await desk.say("wechat", "/status"), /远程桥接在线/);
    },
  );

  scopedTest(
    "WeChat backs off from a refusal in either field, and pauses after a quick empty answer",
    async (scope) => {
      const desk = await Desk.open(scope, { wechat: WeChat });
      const { wechat } = desk;
      const polls = [];
      const answerAtOnce = (body) => {
        wechat.routes["POST /ilink/bot/getupdates"] = () => {
          polls.push(performance.now());
          return body;
        };
      };
      answerAtOnce({ errcode: 0, ret: -2, errmsg: "busy" });
      wechat.pollScript.push('{"errcode":0,"ret":-2,"errmsg":"busy"}');
      wechat.wake();
      assert.equal((await desk.inState("wechat", "reconnecting")).last_error, "busy");
      await waitFor("a poll after the back-off", () => polls.length >= 2);
      assert.ok(polls.length < 5, `${polls.length} polls`);

      answerAtOnce({ ret: 0, msgs: [] });
      await desk.inState("wechat", "connected");
      const start = polls.length;
      await waitFor("four quick answers", () => polls.length >= start + 4);
      // The client paces the polls as it sends them; on a busy machine each may reach the
      // stand-in a little late, so one gap can look shorter than the pause while the whole stays.
      const times = polls.slice(start, start + 4);
      const gaps = times.slice(1).map((at, i) => at - times[i]);
      assert.ok(Math.min(...gaps) >= 400, `${gaps}`);
      assert.ok(times[3] - times[0] >= 2500, `${gaps}`);
    },
  );

  scopedTest(
    "WeChat pauses while a server repeats a seen message at once, and saves its cursor seldom",
    async (scope) => {
      const desk = await Desk.open(scope, { wechat: WeChat });
      const { wechat, home } = desk;
      await desk.say("wechat", "/status");
      const replies = wechat.replies.length;
      for (const newCursor of [false, true]) {
        let saves = 0;
        const watcher = fs.watch(path.dirname(home.path(REMOTE_SETTINGS)), (_event, name) => {
          if (name === path.basename(REMOTE_SETTINGS)) saves++;
        });
        const polls = wechat.polls;
        wechat.repeat({ newCursor });
        await sleep(4000);
        wechat.repeat(null);
        watcher.close();
        // About one a second; a slow machine makes fewer, never more.
        assert.ok(wechat.polls - polls <= 8, `${wechat.polls - polls} polls`);
        assert.ok(saves <= 8, `${saves} saves`);
      }
      assert.equal(wechat.replies.length, replies);
      await waitFor("a long poll again", () => wechat.isListening);
      const cursor = wechat.lastCursor;
      await desk.quit();
      assert.equal(desk.settings.wechat.get_updates_buf, cursor);
    },
  );

  scopedTest(
    "WeChat that leaves two polls unanswered is reconnecting until it answers",
    async (scope) => {
      const desk = await Desk.open(scope, { wechat: WeChat });
      const { wechat } = desk;
      // Less than the client takes, so that its polls run out after 20 s once an answer says it.
      wechat.serverTimeoutMs = 5000;
      await desk.say("wechat", "/status");
      wechat.silent = true;
      wechat.mute();
      const gone = await desk.inState("wechat", "reconnecting", { timeout: 90_000, interval: 200 });
      assert.match(gone.last_error, /连续两次未响应/);
      assert.equal((await desk.overview()).logs[0].summary, gone.last_error);
      wechat.silent = false;
      await desk.connected("wechat", { timeout: 60_000 });
      await desk.quit();
    },
  );

  scopedTest(
    "WeChat shows one progress line, tries a chunk thrice, and stops at an expired login",
    async (scope) => {
      const desk = await Desk.open(scope, { wechat: WeChat });
      const { wechat, relay } = desk;
      const stream = eventStream(responseEvents("r", [message("长".repeat(2000))]));
      let finish;
      relay.routes.responses = (_request, response) => {
        finish = () => response.end(stream);
      };
      wechat.deliver("/fast slow");
      assert.equal(
        (await waitFor("the line", () => wechat.replies[0])).text,
        "⏳ ⚡ 极速直连模式正在生成中…",
      );

      const attempts = [];
      wechat.routes["POST /ilink/bot/sendmessage"] = ({ json }) => {
        attempts.push(json.msg.item_list[0].text_item.text.length);
        return { errcode: 0, ret: -2 };
      };
      finish();
      const latest = async () => (await desk.overview()).logs;
      const refused = "微信发送失败 (code=-2): 发送被微信服务端拒绝";
      await waitFor("the refusal", async () => (await latest())[0].summary === refused);
      assert.deepEqual(attempts, [1800, 1800, 1800]);

      attempts.length = 0;
      wechat.routes["POST /ilink/bot/sendmessage"] = ({ json }) => {
        attempts.push(json.msg.item_list[0].text_item.text.length);
        return { ret: -14 };
      };
      wechat.deliver("/status");
      const expired = await desk.inState("wechat", "error");
      assert.equal(expired.last_error, "微信登录已失效，请重新点击扫码绑定恢复在线");
      assert.equal(attempts.length, 1);
      const logs = await latest();
      assert.equal(logs[0].summary, expired.last_error);
      // Nothing reached the phone, so nothing is logged as sent.
      assert.deepEqual(
        logs.filter(({ direction }) => direction === "out"),
        [],
      );
    },
  );

  scopedTest(
    "Feishu is bound by a code, or by credentials that are proved first",
    async (scope) => {
      const desk = await Desk.open(scope, { feishu: Feishu }, { bound: false });
      const { feishu, app } = desk;
      const save = (args) =>
        app.refusal("save_feishu_remote_credentials", {
          appId: feishu.appId,
          appSecret: feishu.appSecret,
          ...args,
        });
      assert.equal(await save({ appSecret: " " }), "请输入飞书 App ID 和 App Secret");
      assert.equal(await save({ appSecret: "wrong" }), "飞书校验失败 (code=514): bad app");
      assert.match(await save({ domain: "http://open.feishu.test" }), /必须使用 https/);
      feishu.endpoint = "ws://gateway.feishu.test/ws?ticket=secret";
      assert.match(await save(), /^飞书长连接地址必须使用 https/);
      feishu.endpoint = null;
      assert.equal((await desk.status("feishu")).configured, false);

      feishu.registration = { error: "access_denied", error_description: "not today" };
      assert.equal(scan(desk.home, (await bind(desk, "feishu")).qr_svg), feishu.qrUrl);
      assert.equal((await desk.inState("feishu", "error")).last_error, "not today");
      assert.equal(await save(), undefined);
      await desk.connected("feishu");
      feishu.approve();
      await bind(desk, "feishu");
      await waitFor("the new connection", () => feishu.connections === 2);
      await desk.connected("feishu");
      assert.match(await desk.say("feishu", "/get x"), /^当前通道不支持回传文件/);

      assert.equal(
        await save({ appId: ` ${feishu.appId} `, domain: `${feishu.origin}//` }),
        undefined,
      );
      const { domain, app_id, allowed_users } = desk.settings.feishu;
      assert.deepEqual(
        [domain, app_id, allowed_users],
        [feishu.origin, feishu.appId, [Feishu.USER]],
      );
      await desk.quit();
    },
  );

  scopedTest("a Lark tenant's registration goes on at Lark's accounts service", async (scope) => {
    const desk = await Desk.open(scope, { feishu: Feishu }, { bound: false });
    const { feishu } = desk;
    const lark = scope.own(await new Feishu().start(desk.tls));
    await desk.restart(() => {
      desk.product.lark_accounts_url = lark.origin;
    });
    feishu.registration = { error: "authorization_pending", user_info: { tenant_brand: "lark" } };
    lark.registration = { error: "slow_down" };
    await bind(desk, "feishu");
    await waitFor("a poll at Lark", () => lark.registrationPolls.length === 1);
    lark.approve();
    await desk.connected("feishu");
    const [slowed, approved] = lark.registrationPolls;
    assert.ok(approved - slowed >= 6500, `${approved - slowed} ms`);
    assert.equal(feishu.registrationPolls.length, 1);
    assert.equal(desk.settings.feishu.app_id, lark.appId);
    await desk.quit();
  });

  scopedTest(
    "Feishu joins fragments, and its final card outlasts a slow progress update",
    async (scope) => {
      const desk = await Desk.open(scope, { feishu: Feishu });
      const { feishu } = desk;
      const delta = (text) => eventStream([{ type: "response.output_text.delta", delta: text }]);
      desk.relay.routes.responses = async (_request, response) => {
        response.write(delta("one"));
        await sleep(1000);
        // A word is shown once the next one begins: until then it might be the start of a key.
        response.write(delta(" two"));
        await sleep(200);
        response.end(eventStream([{ type: "response.completed" }]));
      };
      feishu.progressDelay = 1000;
      feishu.sendFrame({ sum: 2 ** 40, seq: 0 }, Buffer.from("{"));
      const mentions = [{ key: "@_user_1" }, { key: "@_user_10" }];
      assert.equal(
        await desk.say("feishu", "@_user_1 /fast count@_user_10", { fragments: 3, mentions }),
        "one two",
      );
      assert.equal(desk.modelRequests[0].body.input[0].content, "count");
      assert.deepEqual(
        feishu.cards[0].map(({ title }) => title),
        ["⚡ Codex 正在处理…", "⚡ Codex 正在生成…", "✅ Codex 回复"],
      );
      assert.equal(feishu.unacknowledged.size, 0);
      await desk.quit();
    },
  );

  scopedTest(
    "QQ proves credentials, answers a group, and drops a token that is refused",
    async (scope) => {
      const desk = await Desk.open(scope, { qq: Qq }, { bound: false });
      const { qq, app } = desk;
      const save = (appSecret) =>
        app.refusal("save_qq_remote_credentials", { appId: qq.appId, appSecret });
      assert.equal(await save("wrong"), "QQ 机器人鉴权被拒绝：invalid appid or secret");
      assert.equal(await save(qq.appSecret), undefined);
      await desk.connected("qq");

      qq.deliver("hello", { group: "a group" });
      const { to, isGroup, number, text } = await waitFor("the reply", () => qq.replies[0]);
      assert.deepEqual([to, isGroup, number], ["a group", true, 1]);
      assert.match(text, /^当前账号尚未完成安全配对/);

      qq.tokens++;
      qq.send({ op: 7 });
      await waitFor("a refused connection and the next", () => qq.connections === 3);
      await desk.connected("qq");
      await desk.quit();
    },
  );

  scopedTest("a hello that the hub does not take is sent again without a word", async (scope) => {
    const desk = await Desk.open(scope, { cloud_hub: Hub }, { bound: false });
    const { cloud_hub: hub, home, app } = desk;
    const snapshot = ".codex-morvent/.orvana-backups/relay-snapshot/auth.json";
    const auth = home.read(snapshot);
    // More than the buffers of a connection that nobody reads.
    const key = "k".repeat(16 << 20);
    home.write(snapshot, JSON.stringify({ ...JSON.parse(auth), OPENAI_API_KEY: key }), 0o600);
    hub.stall = true;
    await app.call("update_remote_settings", { cloudHubEnabled: true });
    await waitFor("another connection", () => hub.connections >= 2, { timeout: 60_000 });
    const { state, last_error } = await desk.status("cloud_hub");
    assert.deepEqual([state, last_error], ["connecting", null]);
    assert.deepEqual(
      (await desk.overview()).logs.filter(({ direction }) => direction === "err"),
      [],
    );

    home.write(snapshot, auth, 0o600);
    hub.stall = false;
    await desk.connected("cloud_hub", { timeout: 60_000 });
    await desk.quit();
  });

  scopedTest("the hub's tasks wait behind a turn twenty at most", async (scope) => {
    const desk = await Desk.open(scope, { cloud_hub: Hub });
    const { cloud_hub: hub, relay } = desk;
    const { pid } = desk.app;
    relay.routes.responses = stall;
    hub.deliver("slow");
    await waitFor("the turn", () => desk.modelRequests.length === 1);
    const threads = () => fs.readdirSync(`/proc/${pid}/task`).length;
    const before = threads();
    for (let i = 0; i < 25; i++) hub.deliver(`task ${i}`);
    const told = (text) => hub.replies.filter((reply) => reply.text === text).length;
    const crowded = "排队消息过多，请等待当前任务完成后再发送";
    await waitFor("the refusals", () => told(crowded) === 5);
    // The hub names its sessions, and a new name for each task counts all the same.
    for (let i = 0; i < 100; i++) hub.deliver(`task ${i}`, { from: `session-${i}` });
    await waitFor("their refusals", () => told(crowded) === 105);
    assert.ok(threads() <= before + 10, `${before} → ${threads()} threads`);
    await desk.quit();
    // Those that waited hear that they never ran, and the hub keeps no task without a result.
    assert.equal(told("电脑端已退出，本次任务已中止"), 1);
    assert.equal(told("电脑端已退出，排队中的任务未执行。"), 20);
  });

  scopedTest("of the hub's sessions only the most recently used are kept", async (scope) => {
    const desk = await Desk.open(scope, { cloud_hub: Hub });
    const { cloud_hub: hub } = desk;
    const hubSessions = () =>
      Object.keys(desk.settings.sessions).filter((key) => key.startsWith("hub:"));
    const answered = () => hub.replies.filter(({ text }) => text === DEFAULT_REPLY).length;
    // Twenty at a time, as many as may wait.
    for (let batch = 0; batch < 7; batch++) {
      for (let i = batch * 20; i < (batch + 1) * 20; i++)
        hub.deliver("/fast hi", { from: `s-${i}` });
      await waitFor(`batch ${batch}`, () => answered() === (batch + 1) * 20);
    }
    assert.equal(hubSessions().length, 100);
    assert.ok(hubSessions().includes("hub:s-139"));
    await desk.restart();
    await desk.connected("cloud_hub");
    hub.deliver("/fast hi", { from: "s-new" });
    await waitFor("the answer", () => answered() === 141);
    assert.equal(hubSessions().length, 100);
    assert.ok(hubSessions().includes("hub:s-new"));
  });

  scopedTest("the hub gets progress and cancels, and is left for a new address", async (scope) => {
    const desk = await Desk.open(scope, { cloud_hub: Hub }, { bound: false });
    const { cloud_hub: hub, app, relay } = desk;
    await app.call("update_remote_settings", {
      cloudHubEnabled: true,
      cloudHubDeviceName: " 书房 ",
    });
    await desk.connected("cloud_hub");
    const { api_key, device_name, cli_available } = hub.hellos[0];
    assert.deepEqual([api_key, device_name, cli_available], [RELAY_KEY, "书房", true]);

    assert.equal(await desk.say("cloud_hub", "hello"), DEFAULT_REPLY);
    assert.equal(hub.progress.map(({ delta }) => delta ?? "").join(""), DEFAULT_REPLY);
    assert.match(await desk.say("cloud_hub", "/get x"), /^当前通道不支持回传文件/);

    relay.routes.responses = stall;
    const reply = desk.say("cloud_hub", "/fast wait");
    await waitFor("the request", () => desk.modelRequests.length === 2);
    hub.send({ type: "cancel", session_id: ` ${Hub.USER} ` });
    assert.equal(await reply, "极速生成任务已按指令中断。");

    const other = scope.own(await new Hub().start(desk.tls));
    other.key = "another";
    await app.call("update_remote_settings", { cloudHubUrl: other.socketOrigin });
    assert.equal((await desk.inState("cloud_hub", "error")).last_error, "unknown key sk-...6789");
    await waitFor("the old connection to end", () => !hub.isListening);

    // The certificate is good, but for another name.
    await app.call("update_remote_settings", {
      cloudHubUrl: hub.origin.replace("127.0.0.1", "localhost"),
    });
    assert.match((await desk.inState("cloud_hub", "reconnecting")).last_error, /certificate/);
    await desk.quit();
  });
});
