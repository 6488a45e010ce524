// What holds for every channel alike.

import assert from "node:assert/strict";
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

  for (const [name, Platform] of Object.entries(ALL)) {
    scopedTest(`${name} tells the phone of a turn that quitting broke off`, async (scope) => {
      const desk = await Desk.open(scope, { [name]: Platform });
      const platform = desk[name];
      desk.relay.routes.responses = stall;
      platform.deliver("slow");
      await waitFor("the turn", () => desk.modelRequests.length === 1);
      await desk.quit();
      // The hub's word is written before the exit, but its stand-in may read it only after.
      const answers = () => platform.replies.filter(isAnswer).map(({ text }) => text);
      const told = await waitFor("the last word", () => answers().length > 0 && answers());
      assert.deepEqual(told, ["电脑端已退出，本次任务已中止"]);
      if (name === "feishu") assert.equal(platform.cards[0].at(-1).text, told[0]);
    });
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
