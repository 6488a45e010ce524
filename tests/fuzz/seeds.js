#!/usr/bin/env node
// Writes the first corpus of each fuzz target: DIRECTORY/<target>/<seed>. Every seed is made here,
// with the stand-ins' own writers where they have one, so that each target starts from the shapes
// that its peer really sends.
//
//   node tests/fuzz/seeds.js DIRECTORY

import * as fs from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { packDirectory } from "../standins/codex_app.js";
import {
  codingModel,
  eventStream,
  manifestEntry,
  plainModel,
  responseEvents,
} from "../standins/relay.js";
import { zip } from "../standins/zip.js";

const require = createRequire(import.meta.url);
require("@larksuiteoapi/node-sdk");
const { Frame } = require("protobufjs/minimal").roots.default.pbbp2;

const lines = (...values) =>
  values.map((value) => (typeof value === "string" ? value : JSON.stringify(value))).join("\n");
const skill = (name, description = "Does one thing.") =>
  `---\nname: ${name}\ndescription: ${description}\n---\n\n# ${name}\n`;

/** Each piece after its length in two bytes, high byte first. */
const pieces = (...buffers) =>
  Buffer.concat(
    buffers.flatMap((buffer) => {
      const length = Buffer.alloc(2);
      length.writeUInt16BE(buffer.length);
      return [length, buffer];
    }),
  );

/** A frame in the platform's own encoding. A data frame's payload is text. */
function feishuFrame({ headers = {}, payload, method = 1 }) {
  const entries = Object.entries(headers).map(([key, value]) => ({ key, value }));
  const bytes = payload === undefined ? undefined : Buffer.from(payload);
  const frame = { SeqID: 7, LogID: 0, service: 3, method, headers: entries, payload: bytes };
  return Buffer.from(Frame.encode(frame).finish());
}

/** A message in two fragments. */
function feishuFragments(text) {
  const payload = JSON.stringify(feishuMessage(text));
  const half = Math.floor(payload.length / 2);
  const headers = (seq) => ({ type: "event", message_id: "m2", sum: "2", seq: String(seq) });
  return [
    feishuFrame({ headers: headers(1), payload: payload.slice(half) }),
    feishuFrame({ headers: headers(0), payload: payload.slice(0, half) }),
  ];
}

const feishuMessage = (text) => ({
  schema: "2.0",
  header: { event_id: "ev-1", event_type: "im.message.receive_v1" },
  event: {
    sender: { sender_id: { open_id: "ou_owner" }, sender_type: "user" },
    message: {
      chat_id: "oc_chat",
      message_type: "text",
      content: JSON.stringify({ text }),
      mentions: [{ key: "@_user_1", name: "bot" }],
    },
  },
});

function updateArchive() {
  return packDirectory((directory) => {
    const app = join(directory, "Orvana.app/Contents");
    fs.mkdirSync(join(app, "MacOS"), { recursive: true });
    fs.writeFileSync(join(app, "MacOS/orvana"), "#!/bin/sh\necho updated\n", { mode: 0o755 });
    fs.symlinkSync("MacOS/orvana", join(app, "current"));
    fs.symlinkSync("../Contents/MacOS", join(app, "programs"));
  }, "-z");
}

const execItem = (phase, item) => ({ type: `item.${phase}`, item });
const notification = (method, params) => ({
  method,
  params: { threadId: "thread-1", turnId: "turn-1", ...params },
});
const footer = { Code: 200, Data: null, Success: true, Message: "success", RequestId: "req-1" };

const seeds = {
  url: {
    relay: lines("https://ai.orvana.invalid/v1", "../models?limit=10", "client_version", "1.2.9"),
    loopback: lines("http://127.0.0.1:8080/v1/", "responses"),
    international: lines(
      "https://用户:密码@例え.テスト:8443/路径/./a/../b?查询=值#片段",
      "//other.invalid",
    ),
    ipv6: lines("https://[0:0:0:0:0:ffff:7f00:1]:443/", "/v1?x"),
    odd: lines("HTTP://EXAMPLE.COM:80/%7efoo/..%2f", "\\\\back\\slash"),
    ipv4: lines("wss://0x7f.1/hub?token=a%20b", "?token=c"),
    opaque: lines("mailto:someone@orvana.invalid", "web+demo:/.//p"),
    file: lines("file:///C:/Users/a/../b", "../../../etc"),
  },
  frontmatter: {
    plain: skill("demo"),
    crlf: `\uFEFF${skill("crlf-skill").replaceAll("\n", "\r\n")}`,
    quoted: `---\nname: "quoted"\ndescription: 'It''s quoted: yes'\n---\n`,
    folded: "---\nname: folded\ndescription: >-\n  A long\n  description\n# a comment\n---\nbody\n",
    missing: "---\ndescription: no name\n---\n",
    unclosed: "---\nname: open\n",
  },
  zip: {
    skill: zip({
      "SKILL.md": skill("demo"),
      "scripts/run.sh": "#!/bin/sh\necho hi\n",
      "empty.txt": "",
    }),
    nested: zip({ "demo/SKILL.md": skill("demo"), "demo/docs/a.md": "# A\n" }, "a comment"),
    modelscope: Buffer.concat([
      zip({ "SKILL.md": skill("scoped") }),
      Buffer.from(JSON.stringify(footer)),
    ]),
  },
  feishu_frames: {
    message: pieces(
      feishuFrame({
        headers: { type: "event", message_id: "m1" },
        payload: JSON.stringify(feishuMessage("@_user_1 你好")),
      }),
    ),
    fragments: pieces(...feishuFragments("分两段到达的消息")),
    control: pieces(feishuFrame({ method: 0, headers: { type: "pong" } })),
  },
  relay_stream: {
    reply: eventStream(
      responseEvents("resp_1", [
        {
          type: "message",
          role: "assistant",
          content: [{ type: "output_text", text: "你好，世界" }],
        },
      ]),
    ),
    page: eventStream(
      responseEvents("resp_2", [
        {
          type: "message",
          role: "assistant",
          content: [{ type: "output_text", text: "<<<FILE:index.html\n<!DOCTYPE html>" }],
        },
      ]),
    ),
    failure: eventStream([
      { type: "error", error: { message: "insufficient_quota" } },
      { type: "response.failed", response: {} },
    ]),
  },
  exec_events: {
    turn: lines(
      { type: "thread.started", thread_id: "thread-1" },
      { type: "turn.started" },
      execItem("started", { id: "i1", type: "command_execution", command: "ls -la" }),
      execItem("completed", {
        id: "i2",
        type: "file_change",
        changes: [{ path: "a.txt", kind: "add" }],
        status: "completed",
      }),
      execItem("completed", { id: "i3", type: "agent_message", text: "done" }),
      { type: "turn.completed", usage: { input_tokens: 1 } },
    ),
    failure: lines(
      { type: "error", message: "stream disconnected" },
      { type: "turn.failed", error: { message: "quota" } },
    ),
  },
  app_server_lines: {
    turn: lines(
      { id: 1, result: { thread: { id: "thread-1" } } },
      notification("turn/started", { turn: { id: "turn-1" } }),
      notification("item/started", {
        item: { id: "c1", type: "commandExecution", command: "npm test" },
      }),
      { id: 9, method: "item/commandExecution/requestApproval", params: {} },
      notification("item/completed", {
        item: { id: "c1", type: "commandExecution", status: "completed" },
      }),
      notification("item/agentMessage/delta", { delta: "Hel" }),
      notification("item/completed", {
        item: { type: "fileChange", changes: [{ path: "src/a.ts" }] },
      }),
      notification("item/completed", { item: { type: "agentMessage", text: "Hello" } }),
      notification("turn/completed", { turn: { id: "turn-1", status: "completed" } }),
    ),
    failure: lines(
      notification("error", { error: { message: "retrying" }, willRetry: true }),
      notification("error", { error: { message: "gave up" } }),
      notification("turn/completed", { turn: { id: "turn-1", status: "failed" } }),
    ),
  },
  model_list: {
    list: JSON.stringify({ object: "list", data: [codingModel("gpt-5"), plainModel("plain")] }),
    manifest: `${JSON.stringify({ data: [codingModel("gpt-5", { context_window: 400000 })] })}\0${JSON.stringify(
      {
        models: [
          manifestEntry("gpt-5", {
            context_window: 272000,
            supported_reasoning_levels: [{ effort: "high" }],
          }),
        ],
      },
    )}`,
  },
  update_archive: { app: updateArchive() },
};

const [directory] = process.argv.slice(2);
for (const [target, files] of Object.entries(seeds)) {
  fs.mkdirSync(join(directory, target), { recursive: true });
  for (const [name, bytes] of Object.entries(files))
    fs.writeFileSync(join(directory, target, name), bytes);
}
