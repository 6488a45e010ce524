// A warm turn, from a phone's message to the reply, costs little more than Codex itself.

import * as fs from "node:fs";
import { createInterface } from "node:readline";
import { DEFAULT_REPLY, shellCall } from "../../tests/standins/relay.js";
import { WeChat } from "../../tests/standins/wechat.js";
import { runCodex } from "../../tests/system/support/codex.js";
import { CODEX } from "../../tests/system/support/home.js";
import { Desk, MODEL } from "../../tests/system/support/phone.js";
import { alternate, times, timesFloor } from "../measure.js";

const CODEX_HOME = ".codex-morvent";

const timed = (action) => async () => {
  const start = performance.now();
  await action();
  return { ms: performance.now() - start };
};

async function phoneTurn(scope, fileCount) {
  const { wechat, home } = await Desk.open(scope, { wechat: WeChat });
  for (let i = 0; i < fileCount; i++) home.write(`CodexRemote/folder-${i % 100}/${i}.txt`, "");
  return timed(async () => {
    const reply = new Promise((resolve) => {
      wechat.onReply = resolve;
    });
    wechat.deliver("hello");
    const { text } = await reply;
    if (text !== DEFAULT_REPLY) throw new Error(text);
  });
}

// A turn that writes a page of 8 MB naming one picture, which is published with it, among
// `nameCount` directories of long names that the page does not name.
async function pageTurn(scope, nameCount) {
  const settings = { auto_publish_preview: true };
  const { wechat, home, relay } = await Desk.open(scope, { wechat: WeChat }, { settings });
  for (let i = 0; i < nameCount; i++) fs.mkdirSync(home.path(`CodexRemote/${"x".repeat(200)}${i}`));
  home.write("CodexRemote/a.png", "png");
  const page = "head -c 8000000 /dev/zero | tr '\\0' x > index.html; echo ' a.png' >> index.html";
  return timed(async () => {
    relay.script.push(shellCall(page));
    const reply = new Promise((resolve) => {
      wechat.onReply = ({ text }) => text.startsWith("⏳") || resolve(text);
    });
    wechat.deliver("draw");
    const text = await reply;
    if (!text.includes("手机直接打开体验")) throw new Error(text);
  });
}

// The same requests that the application makes of a warm child.
async function directTurn(scope, home) {
  const env = { ...home.env, CODEX_HOME: home.path(CODEX_HOME) };
  const child = scope.spawn(CODEX, ["app-server"], { env, stdio: ["pipe", "pipe", "ignore"] });
  const waiting = new Map();
  createInterface({ input: child.stdout }).on("line", (line) => {
    const { id, method, result } = JSON.parse(line);
    waiting.get(method ?? id)?.(result);
  });
  const awaited = (key) => new Promise((resolve) => waiting.set(key, resolve));
  const call = (method, params, id = waiting.size) => {
    child.stdin.write(`${JSON.stringify({ id, method, params })}\n`);
    return awaited(id);
  };

  await call("initialize", { clientInfo: { name: "bench", version: "1" } });
  const common = { cwd: home.path("CodexRemote"), model: MODEL };
  const thread = { ...common, sandbox: "workspace-write", approvalPolicy: "never" };
  const threadId = (await call("thread/start", thread)).thread.id;
  return timed(async () => {
    await call("thread/resume", { ...thread, threadId });
    const completed = awaited("turn/completed");
    await call("turn/start", {
      ...common,
      threadId,
      effort: "medium",
      input: [{ type: "text", text: "hello" }],
    });
    await completed;
  });
}

export default async function (scope) {
  const { home } = await Desk.open(scope, {});
  fs.mkdirSync(home.path("CodexRemote"), { recursive: true });
  const execArguments = [
    "exec",
    "--skip-git-repo-check",
    "-C",
    "CodexRemote",
    "-s",
    "workspace-write",
    "hello",
  ];
  const [direct, warm, large] = await alternate(
    31,
    await directTurn(scope, home),
    await phoneTurn(scope, 0),
    await phoneTurn(scope, 50_000),
  );
  const [page, named] = await alternate(9, await pageTurn(scope, 0), await pageTurn(scope, 2000));
  const [exec] = await alternate(
    9,
    timed(() => runCodex(scope, home, CODEX_HOME, execArguments)),
  );

  const row = (name, { ms }, baseline, baselineName, target) => ({
    name,
    unit: "ms",
    value: ms,
    baseline: baseline.ms,
    baselineName,
    target,
  });
  // What a warm turn may add to its floor, `app-server` driven directly, against either baseline.
  const allowance = 1.15;
  const againstFloor = timesFloor(allowance, direct.ms / exec.ms);
  return [
    row(
      "warm turn, message to reply",
      warm,
      direct,
      "app-server driven directly",
      times(allowance),
    ),
    row("the same against a process per message", warm, exec, "codex exec", againstFloor),
    row("warm turn among 50,000 files", large, direct, "app-server driven directly", times(1.3)),
    row(
      "a turn's 8 MB page among 2,000 long names",
      named,
      page,
      "the same page alone",
      times(1.2),
    ),
  ];
}
