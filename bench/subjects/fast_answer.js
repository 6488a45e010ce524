// A fast-mode answer of 9 MiB, from the phone's message to the reply, costs little more than
// reading its stream once.

import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { message, RELAY_KEY } from "../../tests/standins/relay.js";
import { WeChat } from "../../tests/standins/wechat.js";
import { Desk } from "../../tests/system/support/phone.js";
import { alternate, times } from "../measure.js";

// Three pages of 3 MiB of lines, which the workspace refuses as too large, so that every round
// ends with the same short reply.
const page = "<p>第一行的文字，with some English beside it.</p>\n".repeat(54_000).slice(0, 3 << 20);
const ANSWER = ["a", "b", "c"]
  .map((name) => `<<<FILE:${name}.html>>>\n${page}\n<<<END_FILE>>>`)
  .join("\n");

const timed = (action) => async () => {
  const start = performance.now();
  await action();
  return { ms: performance.now() - start };
};

function phoneAnswer(desk) {
  return timed(async () => {
    await desk.say("wechat", "/new");
    desk.relay.script.push(message(ANSWER));
    const text = await desk.say("wechat", "make it");
    if (!text.includes("保存生成文件")) throw new Error(text.slice(0, 200));
  });
}

// The same stream, read with curl, and each of its events parsed once.
function curlAndParse(desk) {
  return timed(async () => {
    desk.relay.script.push(message(ANSWER));
    const body = JSON.stringify({ model: "gpt-standin", stream: true, input: "make it" });
    const curl = spawn("curl", [
      "--silent",
      "--fail",
      "--no-buffer",
      "--header",
      `authorization: Bearer ${RELAY_KEY}`,
      "--header",
      "content-type: application/json",
      "--data-binary",
      body,
      `${desk.relay.url}/responses`,
    ]);
    let events = 0;
    for await (const line of createInterface({ input: curl.stdout })) {
      if (line.startsWith("data:")) events += JSON.parse(line.slice(5)).type ? 1 : 0;
    }
    if (events === 0) throw new Error("the relay sent no event");
  });
}

export default async function (scope) {
  const desk = await Desk.open(scope, { wechat: WeChat }, { codex: null });
  const [phone, direct] = await alternate(9, phoneAnswer(desk), curlAndParse(desk));
  return [
    {
      name: "a 9 MiB fast-mode answer, message to reply",
      unit: "ms",
      value: phone.ms,
      baseline: direct.ms,
      baselineName: "curl and one JSON parse per line",
      target: times(1.5),
    },
  ];
}
