// A busy owner's messages wait as data, and a server that repeats itself is asked about once a
// second.

import * as fs from "node:fs";
import * as path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { stall } from "../../tests/standins/relay.js";
import { WeChat } from "../../tests/standins/wechat.js";
import { Desk, REMOTE_SETTINGS } from "../../tests/system/support/phone.js";
import { waitFor } from "../../tests/system/support/wait.js";
import { atMost, memoryOf, plus } from "../measure.js";

const OWNER_MESSAGES = 1000;
const WAITING = 20;
const CROWDED = "排队消息过多，请等待当前任务完成后再发送";
const REPEAT_MS = 10_000;

const threadsOf = (pid) => fs.readdirSync(`/proc/${pid}/task`).length;

// The most threads and memory while the owner's messages come in and are turned away.
async function flood(desk) {
  const { pid } = desk.app;
  const { wechat } = desk;
  const peak = { threads: 0, memory: 0 };
  const sample = () => {
    peak.threads = Math.max(peak.threads, threadsOf(pid));
    peak.memory = Math.max(peak.memory, memoryOf(pid, "VmRSS"));
  };
  const sampler = setInterval(sample, 50);
  const crowded = () => wechat.replies.filter(({ text }) => text === CROWDED).length;
  // A hundred at a time, as the replies that wait to be sent are bounded too.
  for (let sent = 100; sent <= OWNER_MESSAGES; sent += 100) {
    for (let i = sent - 100; i < sent; i++) wechat.deliver(`message ${i}`);
    await waitFor("their refusals", () => crowded() >= sent - WAITING, {
      timeout: 300_000,
      interval: 50,
    });
  }
  await sleep(2000);
  clearInterval(sampler);
  sample();
  return peak;
}

// Polls a second, and saves of the settings a second, while the server repeats its last answer.
async function repeating(desk, newCursor) {
  const { wechat, home } = desk;
  let saves = 0;
  const watcher = fs.watch(path.dirname(home.path(REMOTE_SETTINGS)), (_event, name) => {
    if (name === path.basename(REMOTE_SETTINGS)) saves++;
  });
  const polls = wechat.polls;
  wechat.repeat({ newCursor });
  await sleep(REPEAT_MS);
  wechat.repeat(null);
  watcher.close();
  return { polls: ((wechat.polls - polls) * 1000) / REPEAT_MS, saves: (saves * 1000) / REPEAT_MS };
}

export default async function (scope) {
  const desk = await Desk.open(scope, { wechat: WeChat });
  const { pid } = desk.app;
  await desk.say("wechat", "warm up");
  desk.relay.routes.responses = stall;
  desk.wechat.deliver("a turn that stalls");
  await waitFor("the stalled turn", () => desk.modelRequests.length === 2);
  await sleep(5000);
  const before = { threads: threadsOf(pid), memory: memoryOf(pid, "VmRSS") };
  const peak = await flood(desk);
  const sameCursor = await repeating(desk, false);
  const newCursor = await repeating(desk, true);

  const row = (key, unit, allowance) => ({
    name: `peak ${key} while 1,000 messages from the owner wait for one turn`,
    unit,
    value: peak[key],
    baseline: before[key],
    baselineName: "during the turn",
    target: plus(allowance),
  });
  const perSecond = (name, value, limit) => ({
    name,
    unit: "/s",
    value,
    baseline: 1,
    baselineName: "one a second",
    target: atMost(limit),
  });
  return [
    row("threads", "", 10),
    row("memory", "MiB", 32),
    perSecond("polls of a server that repeats a seen message at once", sameCursor.polls, 1.5),
    perSecond("polls of one that also hands out a new cursor each time", newCursor.polls, 1.5),
    perSecond("saves of the settings meanwhile", newCursor.saves, 1),
  ];
}
