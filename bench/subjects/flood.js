// A turn that floods the chat with text costs bounded memory and a bounded number of messages.

import * as fs from "node:fs";
import { WeChat } from "../../tests/standins/wechat.js";
import { Desk, SCRIPTED_CODEX } from "../../tests/system/support/phone.js";
import { waitFor } from "../../tests/system/support/wait.js";
import { atMost, memoryOf, plus } from "../measure.js";

const FLOOD_BYTES = 300 << 20;

// The messages that one turn sends, once the last of them has gone.
async function turn(desk, deltas) {
  const completed = { method: "turn/completed", params: { turn: { status: "completed" } } };
  const steps = [{ result: { turn: { id: "turn" } } }, { deltas }, completed];
  desk.scriptCodex({ "turn/start": steps });
  const { replies } = desk.wechat;
  const known = replies.length;
  const logs = async () => (await desk.overview()).logs;
  desk.wechat.deliver("go");
  // The line of its reply comes after that of the message, which comes before any reply.
  const isOver = async () => replies.length > known && (await logs())[0].direction === "out";
  await waitFor("the reply", isOver, {
    timeout: 600_000,
    interval: 200,
  });
  return replies.length - known;
}

export default async function (scope) {
  const desk = await Desk.open(scope, { wechat: WeChat }, { codex: SCRIPTED_CODEX });
  const { pid } = desk.app;
  const ordinary = await turn(desk, 100);
  // From here on, VmHWM is the peak of the turn alone.
  fs.writeFileSync(`/proc/${pid}/clear_refs`, "5");
  const before = memoryOf(pid, "VmRSS");
  const messages = await turn(desk, FLOOD_BYTES);
  const peak = memoryOf(pid, "VmHWM");
  return [
    {
      name: "peak memory during a turn of 300 MB of deltas",
      unit: "MiB",
      value: peak,
      baseline: before,
      baselineName: "before the turn",
      target: plus(64),
    },
    {
      name: "chat messages sent for it",
      unit: "",
      value: messages,
      baseline: ordinary,
      baselineName: "an ordinary turn",
      target: atMost(20),
    },
  ];
}
