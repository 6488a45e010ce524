// A busy owner's commands are answered by a few senders, and chats that wait for another chat's
// turn hold no thread.

import * as fs from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { stall } from "../../tests/standins/relay.js";
import { WeChat } from "../../tests/standins/wechat.js";
import { Desk, isAnswer } from "../../tests/system/support/phone.js";
import { waitFor } from "../../tests/system/support/wait.js";
import { memoryOf, plus } from "../measure.js";

const COMMANDS = 5000;
const CHATS = 200;

const usage = (pid) => ({
  threads: fs.readdirSync(`/proc/${pid}/task`).length,
  descriptors: fs.readdirSync(`/proc/${pid}/fd`).length,
  memory: memoryOf(pid, "VmRSS"),
});

// The most of each while `condition` comes true.
async function peakUntil(pid, what, condition) {
  const peak = usage(pid);
  await waitFor(
    what,
    () => {
      for (const [key, value] of Object.entries(usage(pid))) peak[key] = Math.max(peak[key], value);
      return condition();
    },
    { timeout: 300_000, interval: 50 },
  );
  return peak;
}

export default async function (scope) {
  const chats = Array.from({ length: CHATS }, (_, i) => `chat-${i}@im.wechat`);
  const desk = await Desk.open(scope, { wechat: WeChat });
  const { wechat } = desk;
  await desk.restart(() =>
    desk.editSettings({
      wechat: { ...desk.settings.wechat, allowed_users: [WeChat.USER, ...chats] },
    }),
  );
  await desk.connected("wechat");
  const { pid } = desk.app;
  await desk.say("wechat", "warm up");
  desk.relay.routes.responses = stall;
  wechat.deliver("a turn that stalls");
  await waitFor("the stalled turn", () => desk.modelRequests.length === 2);
  await sleep(5000);
  const before = usage(pid);

  const known = wechat.replies.filter(isAnswer).length;
  for (let i = 0; i < COMMANDS; i++) wechat.deliver(i % 2 ? "/ls" : "/status");
  const answered = () => wechat.replies.filter(isAnswer).length === known + COMMANDS;
  const burst = await peakUntil(pid, "every command's answer", answered);

  for (const chat of chats) wechat.deliver("waits", { from: chat });
  const waiting = async () => (await desk.overview()).active_tasks === CHATS + 1;
  const waited = await peakUntil(pid, "the waiting chats", waiting);
  const renewed = wechat.typing.length + 2;
  const meanwhile = await peakUntil(
    pid,
    "two signs of typing",
    () => wechat.typing.length >= renewed,
  );

  const row = (name, key, unit, peak, allowance) => ({
    name,
    unit,
    value: peak[key],
    baseline: before[key],
    baselineName: "during the turn",
    target: plus(allowance),
  });
  const commands = `a burst of ${COMMANDS.toLocaleString("en")} commands during a turn`;
  const chatsWaiting = `${CHATS} chats waiting for another chat's turn`;
  const threads = { threads: Math.max(waited.threads, meanwhile.threads) };
  return [
    row(`peak threads while ${commands} is answered`, "threads", "", burst, 16),
    row(`peak descriptors while ${commands} is answered`, "descriptors", "", burst, 64),
    row(`peak memory while ${commands} is answered`, "memory", "MiB", burst, 32),
    row(`peak threads with ${chatsWaiting}`, "threads", "", threads, 16),
  ];
}
