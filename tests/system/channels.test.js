// What holds for every channel alike.

import assert from "node:assert/strict";
import * as fs from "node:fs";
import { describe } from "node:test";
import { createAuthority } from "../standins/certificates.js";
import { Feishu } from "../standins/feishu.js";
import { Hub } from "../standins/hub.js";
import { Qq } from "../standins/qq.js";
import { DEFAULT_REPLY, message, RELAY_KEY, stall } from "../standins/relay.js";
import { WeChat } from "../standins/wechat.js";
import { Desk, isAnswer } from "./support/phone.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

const CHATS = { wechat: WeChat, feishu: Feishu, qq: Qq };
const ALL = { ...CHATS, cloud_hub: Hub };

function stop({ app }, name) {
  if (name === "cloud_hub") return app.call("update_remote_settings", { cloudHubEnabled: false });
  return app.call("stop_remote_channel", { channel: name });
}

function start({ app }, name) {
  if (name === "cloud_hub") return app.call("update_remote_settings", { cloudHubEnabled: true });
  return app.call("start_remote_channel", { channel: name });
}

/** Threads and open descriptors of a process, from /proc. */
const usage = (pid) => ({
  threads: fs.readdirSync(`/proc/${pid}/task`).length,
  descriptors: fs.readdirSync(`/proc/${pid}/fd`).length,
});

// The silence that a channel has to notice is real time, so these run side by side.
describe("every channel", { concurrency: true }, () => {
  for (const [name, Platform] of Object.entries(ALL)) {
    scopedTest(
      `${name} runs a turn, and returns by itself after a cut, silence and a restart`,
      async (scope) => {
        const desk = await Desk.open(scope, { [name]: Platform });
        const platform = desk[name];
        assert.equal(await desk.say(name, "hello"), DEFAULT_REPLY);

        await desk.connected(name);
        platform.cut();
        await desk.connected(name);
        platform.mute();
        await desk.connected(name, { timeout: 120_000, interval: 200 });
        assert.match(await desk.say(name, "/status"), /远程桥接在线/);
        assert.doesNotMatch(
          JSON.stringify(await desk.overview()),
          new RegExp(`secret|${RELAY_KEY}`),
        );

        await desk.restart();
        await desk.connected(name);
        await stop(desk, name);
        assert.equal((await desk.status(name)).state, "idle");
        await waitFor("the end of the connection", () => !platform.isListening);
        await desk.restart();
        assert.equal((await desk.status(name)).state, "idle");

        // Started again by hand, it is back at the next start of the application too.
        await start(desk, name);
        await desk.connected(name);
        await desk.restart();
        await desk.connected(name);
      },
    );

    scopedTest(`${name} does not talk to a server that it cannot verify`, async (scope) => {
      const desk = await Desk.open(scope, { [name]: Platform });
      const { connections } = desk[name];
      await desk.restart(() => {
        desk.product.ca_file = createAuthority(desk.home.root).caFile;
      });
      assert.match((await desk.inState(name, "reconnecting")).last_error, /certificate/i);
      assert.equal(desk[name].connections, connections);
    });
  }

  for (const [name, Platform] of Object.entries(CHATS)) {
    scopedTest(
      `${name} pairs, chunks a long reply, ignores a redelivery and unbinds`,
      async (scope) => {
        const desk = await Desk.open(scope, { [name]: Platform });
        const platform = desk[name];
        const from = "the-new-phone";
        platform.deliver("let me in", { from });
        assert.match(
          await desk.say(name, (await desk.overview()).pairing_code, { from }),
          /^配对成功/,
        );
        assert.deepEqual([platform.replies.length, desk.settings.sessions], [1, {}]);
        assert.deepEqual(platform.typing ?? platform.cards ?? [], []);

        const lines = Array.from({ length: 120 }, (_, index) => `${index}`.padEnd(49, "字"));
        desk.relay.script.push(message(lines.join("\n")));
        const id = platform.deliver("/fast a long one", { from });
        const received = () =>
          platform.replies
            .slice(1)
            .filter(isAnswer)
            .map(({ text }) => text);
        await waitFor("the whole reply", () => received().join("\n") === lines.join("\n"));
        assert.equal(received().length, { wechat: 4, feishu: 2, qq: 5 }[name]);

        platform.cut();
        await desk.connected(name);
        platform.deliver("/fast a long one", { from, id });
        assert.equal(await desk.say(name, "/fast the next", { from }), DEFAULT_REPLY);
        assert.equal(desk.modelRequests.length, 2);

        await desk.app.call("unbind_remote_channel", { channel: name });
        const { state, configured, allowed_count } = await desk.status(name);
        assert.deepEqual([state, configured, allowed_count], ["unconfigured", false, 0]);
        assert.doesNotMatch(JSON.stringify(desk.settings[name]), /-secret|cursor|[-_]owner/i);
        assert.match(
          await desk.app.refusal("start_remote_channel", { channel: name }),
          /尚未绑定凭证/,
        );
        await desk.quit();
      },
    );
  }

  for (const [name, Platform] of Object.entries(CHATS)) {
    scopedTest(
      `${name} ignores a redelivery of its user's message after a flood of strangers`,
      async (scope) => {
        const desk = await Desk.open(scope, { [name]: Platform });
        const platform = desk[name];
        const answered = () => platform.replies.filter(({ text }) => text === DEFAULT_REPLY).length;
        const id = platform.deliver("/fast one");
        await waitFor("the answer", () => answered() === 1);
        // As many as the platform's check remembers.
        const flood = { wechat: 2000, feishu: 500, qq: 2000 }[name];
        for (let i = 0; i < flood; i++) platform.deliver("hello", { from: `stranger-${i}` });
        platform.deliver("/fast one", { id });
        assert.match(await desk.say(name, "/status"), /远程桥接在线/);
        assert.deepEqual([answered(), desk.modelRequests.length], [1, 1]);
      },
    );

    scopedTest(
      `${name} answers every command of a burst, in a turn or not, with a few threads and descriptors`,
      async (scope) => {
        const desk = await Desk.open(scope, { [name]: Platform });
        const platform = desk[name];
        const { pid } = desk.app;
        assert.match(await desk.say(name, "/status"), /远程桥接在线/);
        const answers = () => platform.replies.filter(isAnswer).length;
        const burst = async () => {
          const [before, known] = [usage(pid), answers()];
          const peak = { ...before };
          for (let i = 0; i < 300; i++) platform.deliver(i % 2 ? "/ls" : "/status");
          await waitFor(
            "every answer",
            () => {
              const now = usage(pid);
              peak.threads = Math.max(peak.threads, now.threads);
              peak.descriptors = Math.max(peak.descriptors, now.descriptors);
              return answers() === known + 300;
            },
            { timeout: 120_000 },
          );
          assert.ok(peak.threads <= before.threads + 16, `${before.threads} → ${peak.threads}`);
          const { descriptors } = before;
          assert.ok(peak.descriptors <= descriptors + 64, `${descriptors} → ${peak.descriptors}`);
        };
        await burst();
        desk.relay.routes.responses = stall;
        platform.deliver("slow");
        await waitFor("the turn", () => desk.modelRequests.length === 1);
        await burst();
      },
    );
  }

  for (const [name, Platform] of Object.entries(ALL)) {
    scopedTest(
      `${name} tells the phone of a turn that quitting broke off, and of those that waited`,
      async (scope) => {
        const desk = await Desk.open(scope, { [name]: Platform });
        const platform = desk[name];
        desk.relay.routes.responses = stall;
        platform.deliver("slow");
        await waitFor("the turn", () => desk.modelRequests.length === 1);
        for (const text of ["waits", "waits too", "/fast waits as well"]) platform.deliver(text);
        await waitFor("the waiting", async () => (await desk.overview()).active_tasks === 4);
        await desk.quit();
        // What is written before the exit, a stand-in may read only after it.
        const answers = () => platform.replies.filter(isAnswer).map(({ text }) => text);
        const told = await waitFor("the last words", () => answers().length >= 4 && answers());
        const quit = "电脑端已退出，本次任务已中止";
        const notRun = "电脑端已退出，排队中的任务未执行。";
        assert.deepEqual(told.toSorted(), [quit, notRun, notRun, notRun].toSorted());
        if (name === "feishu") assert.equal(platform.cards[0].at(-1).text, quit);

        await desk.restart();
        await desk.connected(name);
        assert.match(await desk.say(name, "/status"), /远程桥接在线/);
        assert.equal(desk.modelRequests.length, 1);
      },
    );
  }

  for (const name of ["feishu", "qq", "cloud_hub"]) {
    scopedTest(
      `${name} skips garbage, and reconnects after an oversized message`,
      async (scope) => {
        const desk = await Desk.open(scope, { [name]: ALL[name] });
        const platform = desk[name];
        const texts = [
          "",
          "{",
          "[]",
          '{"op":"0","type":7}',
          '{"op":0,"t":"C2C_MESSAGE_CREATE","d":4}',
        ];
        const frames = ["", "08", "2aff01", "42ffffffffffffffffff01", "0f"];
        for (const text of [...texts, "[".repeat(100_000)]) platform.send(text);
        for (const frame of frames) platform.send(Buffer.from(frame, "hex"));
        assert.match(await desk.say(name, "/help"), /远程指令/);
        assert.equal(platform.connections, 1);

        platform.send(Buffer.alloc((16 << 20) + 1));
        await waitFor("a new connection", () => platform.connections === 2, { timeout: 60_000 });
        await desk.connected(name);
        assert.match(await desk.say(name, "/help"), /远程指令/);
      },
    );
  }
});
