#!/usr/bin/env node
// A `codex` for what the real one will not do: die, hang, talk nonsense or lack a subcommand.
//
// $CODEX_HOME/scripted-codex.json holds lists of steps, and is read anew for each. The list under
// "app-server" or "exec" runs when that subcommand starts, and the one under a method's name when
// that request comes. Without a list it does as `DEFAULTS` says. A step is one of:
//
//   { "result": … }, { "error": … }   answers the request
//   { "stderr": "text" }              prints a line on standard error
//   { "exit": 1 }                     exits with that status
//   { "hang": true }                  reads and answers nothing any more
//   { "real": true }                  runs the real Codex in its place
//   { "deltas": 1000 }                streams that many bytes of the agent's answer, in pieces
//   anything else                     is printed as a line: a text as it is, the rest as JSON
//
// $CODEX_HOME/scripted-codex.log gets a line of JSON for each start, `{ args, cwd, proxy, keys }`
// (`keys`: the variables by which Codex would find a key or a server outside its home), for
// the prompt of an `exec`, `{ prompt }`, and for each message that an `app-server` receives.

import { spawnSync } from "node:child_process";
import * as fs from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { text } from "node:stream/consumers";
import { fileURLToPath } from "node:url";

const REAL_CODEX = fileURLToPath(new URL("../node_modules/.bin/codex", import.meta.url));
// Not for ever, so that a crashed test leaves nothing behind.
const HANG_MS = 120_000;

const DEFAULTS = {
  initialize: [{ result: {} }],
  "thread/start": [{ result: { thread: { id: "thread" } } }],
  "thread/resume": [{ result: {} }],
  "turn/start": [
    { result: { turn: { id: "turn" } } },
    { method: "item/agentMessage/delta", params: { delta: "from app-server" } },
    { method: "turn/completed", params: { turn: { id: "turn", status: "completed" } } },
  ],
  exec: [{ type: "item.completed", item: { type: "agent_message", text: "from exec" } }],
};

const args = process.argv.slice(2);
const inHome = (name) => join(process.env.CODEX_HOME, name);
const log = (entry) =>
  fs.appendFileSync(inHome("scripted-codex.log"), `${JSON.stringify(entry)}\n`);
const print = (line) => console.log(typeof line === "string" ? line : JSON.stringify(line));

function stepsFor(name) {
  const file = inHome("scripted-codex.json");
  const script = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, "utf8")) : {};
  return script[name] ?? DEFAULTS[name] ?? [];
}

function play(steps, id) {
  for (const step of steps) {
    const [kind, value] = Object.keys(step).length === 1 ? Object.entries(step)[0] : [];
    if (kind === "result" || kind === "error") print({ id, ...step });
    else if (kind === "stderr") console.error(value);
    else if (kind === "exit") process.exit(value);
    else if (kind === "hang") hang();
    else if (kind === "real") runRealCodex();
    else if (kind === "deltas") streamDeltas(value);
    else print(step);
  }
}

function hang() {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, HANG_MS);
  process.exit(1);
}

function streamDeltas(bytes) {
  const piece = "x".repeat(64 << 10);
  const line = (delta) =>
    `${JSON.stringify({ method: "item/agentMessage/delta", params: { delta } })}\n`;
  for (let left = bytes; left > 0; left -= piece.length) {
    process.stdout.write(line(left < piece.length ? piece.slice(0, left) : piece));
  }
}

function runRealCodex() {
  process.exit(spawnSync(REAL_CODEX, args, { stdio: "inherit" }).status ?? 1);
}

const KEY_VARIABLES = ["OPENAI_API_KEY", "OPENAI_BASE_URL", "CODEX_API_KEY"];
const keys = KEY_VARIABLES.filter((name) => name in process.env);
log({ args, cwd: process.cwd(), proxy: process.env.HTTPS_PROXY ?? null, keys });
const opening = stepsFor(args[0]);
if (args[0] === "exec" && !opening[0]?.real) log({ prompt: await text(process.stdin) });
play(opening);
if (args[0] === "app-server") {
  for await (const line of createInterface({ input: process.stdin })) {
    const message = JSON.parse(line);
    log(message);
    if (message.method) play(stepsFor(message.method), message.id);
  }
}
