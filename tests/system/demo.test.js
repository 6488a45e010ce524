// The demo, as `./run --demo` starts it on a desktop.

import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { RELAY_KEY } from "../standins/relay.js";
import { startDisplay } from "./support/display.js";
import { built, chineseLocales, Home, processesIn } from "./support/home.js";
import { Page } from "./support/page.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";
import { inspectorAddress } from "./support/window.js";

const DEMO = fileURLToPath(new URL("../../scripts/demo.js", import.meta.url));

// The child of `parent` that runs `program`, with its environment, if there is one by now.
function childOf(parent, program) {
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const [, ppid] = readFileSync(`/proc/${pid}/stat`, "utf8").match(/\) \S+ (\d+)/);
      const command = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0];
      if (Number(ppid) !== parent || command !== program) continue;
      const variables = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").filter(Boolean);
      return { pid: Number(pid), env: Object.fromEntries(variables.map((l) => l.split(/=(.*)/s))) };
    } catch {
      // It has ended.
    }
  }
  return null;
}

// The demo on a display of its own, with its window. Its `home` is the one that the demo made.
async function startDemo(scope, env = {}) {
  const home = new Home(scope);
  const display = await startDisplay(scope, home);
  await display.startWindowManager();
  const build = process.env.ORVANA_BUILD_DIR;
  const demo = scope.spawn(process.execPath, [DEMO], {
    env: { ...home.env, ...display.env, ...env, ...(build && { ORVANA_BUILD_DIR: build }) },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const output = { text: "" };
  demo.stdout.setEncoding("utf8").on("data", (chunk) => (output.text += chunk));
  const window = await waitFor("the window", () => childOf(demo.pid, built("orvana-harness")));
  return { home, display, demo, output, window, demoHome: window.env.HOME };
}

// It ended well, and took every process that lived in its home, and the home, with it.
async function expectCleanEnd({ demo, demoHome }) {
  await waitFor("the demo's end", () => demo.exitCode !== null || demo.signalCode);
  assert.equal(demo.exitCode, 0);
  assert.deepEqual(processesIn(demoHome), []);
  assert.equal(existsSync(demoHome), false);
}

scopedTest("the demo's window runs in the user's locale", async (scope) => {
  const locale = { LANG: "C.utf8", LANGUAGE: "zh_CN:zh", LC_CTYPE: "C.utf8", LC_TIME: "POSIX" };
  const { demo, window } = await startDemo(scope, locale);
  for (const [name, value] of Object.entries(locale)) assert.equal(window.env[name], value, name);

  process.kill(demo.pid, "SIGTERM");
  assert.equal(await demo.exited, 0);
});

scopedTest("whatever ends the demo, it leaves no process or folder behind", async (scope, t) => {
  const endings = {
    "the end of its input": ({ demo }) => demo.stdin.end(),
    "Ctrl+C": ({ demo }) => process.kill(demo.pid, "SIGINT"),
    SIGTERM: ({ demo }) => process.kill(demo.pid, "SIGTERM"),
    "closing the window": ({ display }) => display.xdotool("key", "alt+F4"),
  };
  for (const [ending, end] of Object.entries(endings)) {
    await t.test(ending, async () => {
      const started = await startDemo(scope);
      // Once the page is drawn, the window and its WebKit processes are all up.
      await waitFor("the page", () => started.display.showsText());
      await end(started);
      await expectCleanEnd(started);
    });
  }
});

scopedTest(
  "the README's walk: install, bind, launch, pair, chat as the phone, install a skill",
  async (scope) => {
    const inspector = await inspectorAddress();
    const started = await startDemo(scope, {
      LANG: "zh_CN.UTF-8",
      LOCPATH: await chineseLocales(scope),
      WEBKIT_INSPECTOR_SERVER: inspector,
    });
    const { home, display, demo, output, window, demoHome } = started;
    const page = await Page.attach(scope, { home, display, inspector, pid: window.pid });
    await page.until("the page", () => document.getElementById("app")?.firstElementChild);

    await page.press("#btn-install-release");
    await page.shows("官方 Codex 已通过国内镜像完成安装");
    await page.press('[data-step="2"]');
    await page.fill('input[type="password"]', RELAY_KEY);
    await page.press("#btn-verify-key");
    await page.press('[data-onboard-model="gpt-standin"]');
    await page.press('[data-step="3"]');
    await page.press("#btn-launch");
    await page.shows("已通过中转模式启动官方 Codex");

    await page.openTab("remote");
    await page.press("#btn-qr-wechat");
    await page.shows("1 个通道在线");
    // Lines typed into the demo come from the phone, which gets the replies.
    const phone = async (line, reply) => {
      const from = output.text.length;
      demo.stdin.write(`${line}\n`);
      await waitFor(`the reply to ${line}`, () => reply.test(output.text.slice(from)), {
        timeout: 60_000,
      });
    };
    // The real codex, in its namespace.
    await phone("run touch hello.txt", /phone ← .*ran/);
    assert.ok(existsSync(join(demoHome, "CodexRemote/hello.txt")));
    await phone("/ls", /phone ← .*hello\.txt/s);
    await phone("/fast 你好", /phone ← .*你好/);

    await page.openTab("skills");
    await page.press("#skill-detail-skillhub-0", "#skill-prepare");
    await page.press('[data-skill-target="custom"]');
    await page.fill("#skill-custom-path", "~/skills");
    await page.press("#skill-commit");
    await page.lacks("#skill-install-preview");
    assert.match(readFileSync(join(demoHome, "skills/pdf-tools/SKILL.md"), "utf8"), /# 用法/);

    process.kill(demo.pid, "SIGINT");
    await expectCleanEnd(started);
  },
);
