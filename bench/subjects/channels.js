// Connected channels cost nothing while they are quiet, and strangers cannot make them grow.

import assert from "node:assert/strict";
import * as fs from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Feishu } from "../../tests/standins/feishu.js";
import { Hub } from "../../tests/standins/hub.js";
import { Qq } from "../../tests/standins/qq.js";
import { WeChat } from "../../tests/standins/wechat.js";
import { Desk } from "../../tests/system/support/phone.js";
import { atMost, memoryOf, plus } from "../measure.js";

const CHATS = ["wechat", "feishu", "qq"];
const QUIET_MS = 30_000;
const STRANGERS = 2000;

const list = (pid, name) => fs.readdirSync(`/proc/${pid}/${name}`);

async function quietPercent(pid) {
  const nanoseconds = (thread) =>
    Number.parseInt(fs.readFileSync(`/proc/${pid}/task/${thread}/schedstat`, "utf8"), 10);
  const total = () => list(pid, "task").reduce((sum, thread) => sum + nanoseconds(thread), 0);
  const before = total();
  await sleep(QUIET_MS);
  return (total() - before) / 1e4 / QUIET_MS;
}

// After the paired user's `/status` has been answered, behind whatever came before it.
async function footprint(desk) {
  for (const name of CHATS) assert.match(await desk.say(name, "/status"), /远程桥接在线/);
  await sleep(2000);
  const { pid } = desk.app;
  return {
    threads: list(pid, "task").length,
    descriptors: list(pid, "fd").length,
    memory: memoryOf(pid, "VmRSS"),
  };
}

function lastingSettings({ settings }) {
  const { pairing_code, pairing_code_issued_at, pairing_failed_attempts, sessions, ...rest } =
    settings;
  return {
    ...rest,
    wechat: { ...rest.wechat, get_updates_buf: "" },
    sessions: Object.keys(sessions),
  };
}

export default async function (scope) {
  const desk = await Desk.open(scope, { wechat: WeChat, feishu: Feishu, qq: Qq, cloud_hub: Hub });
  await desk.say("wechat", "/new");
  const before = await footprint(desk);
  const settings = lastingSettings(desk);
  const cpu = await quietPercent(desk.app.pid);

  for (let i = 0; i < STRANGERS; i++) {
    desk[CHATS[i % 3]].deliver(i % 2 ? "hello" : "/pair wrong", { from: `stranger-${i}` });
  }
  const after = await footprint(desk);
  assert.deepEqual(lastingSettings(desk), settings);

  const row = (key, unit, allowance) => ({
    name: `${key} after 2,000 messages from strangers`,
    unit,
    value: after[key],
    baseline: before[key],
    baselineName: "before",
    target: plus(allowance),
  });
  return [
    {
      name: "four quiet channels",
      unit: "%",
      value: cpu,
      baseline: 100,
      baselineName: "one core",
      target: atMost(0.2),
    },
    row("threads", "", 0),
    row("descriptors", "", 0),
    row("memory", "MiB", 10),
  ];
}
