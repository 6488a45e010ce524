// The real window in a throw-away home, against the tests' loopback stand-ins and the real `codex`,
// so that a newcomer can try every screen without an account or a network. `./run --demo` runs it.
// The home, and every process that lived in it, are gone when it ends.

import * as fs from "node:fs";
import { homedir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { createAuthority } from "../tests/standins/certificates.js";
import { codexImage } from "../tests/standins/codex_app.js";
import { writeFlagCache } from "../tests/standins/flag_cache.js";
import { answerPrompts } from "../tests/standins/prompted_relay.js";
import { codingModel, RELAY_KEY, startRelay } from "../tests/standins/relay.js";
import { hostedSkill, skillText, startSkillPlatforms } from "../tests/standins/skill_platforms.js";
import { WeChat } from "../tests/standins/wechat.js";
import { built, CODEX, Home, SETTINGS } from "../tests/system/support/home.js";
import { CODEX_STORAGE, standInForMac } from "../tests/system/support/mac.js";
import { Scope } from "../tests/system/support/scope.js";
import { waitFor } from "../tests/system/support/wait.js";

// How long the phone takes to scan a binding code once it is shown.
const SCAN_DELAY_MS = 3000;
const MODELS = [codingModel("gpt-standin"), codingModel("gpt-standin-mini")];
const skill = (source, name, title, description, body = "") =>
  hostedSkill(source, name, {
    title,
    description,
    files: { "SKILL.md": skillText(name, { description, body }) },
  });
const SKILLS = [
  skill(
    "skillhub",
    "pdf-tools",
    "PDF 工具箱",
    "读取、合并和拆分 PDF 文件",
    "# 用法\n说出文件和想要的结果。",
  ),
  skill("modelscope", "charts", "图表助手", "把表格数据画成图表"),
];

const say = (text) => console.log(text);

function signal(pid, name) {
  try {
    process.kill(Number(pid), name);
  } catch {
    // It has ended already.
  }
}

// The desktop's display, its input method, and the user's locale, in which the window reads the
// names of their files, and nothing else of this session: no bus, no settings daemon.
function sessionEnvironment() {
  const display = [
    "DISPLAY",
    "WAYLAND_DISPLAY",
    "XDG_RUNTIME_DIR",
    "GTK_THEME",
    "WEBKIT_INSPECTOR_SERVER",
  ];
  const passed = [...display, "GTK_IM_MODULE", "XMODIFIERS", "LANG", "LANGUAGE", "LOCPATH"];
  const isPassed = (name) => passed.includes(name) || name.startsWith("LC_");
  const env = Object.fromEntries(
    Object.entries(process.env).filter(([name, value]) => isPassed(name) && value),
  );
  const authority = process.env.XAUTHORITY ?? join(homedir(), ".Xauthority");
  if (fs.existsSync(authority)) env.XAUTHORITY = authority;
  return {
    ...env,
    DBUS_SESSION_BUS_ADDRESS: "disabled:",
    GSETTINGS_BACKEND: "memory",
    NO_AT_BRIDGE: "1",
  };
}

// The phone scans each code a moment after the window shows it.
function scanCodes(wechat) {
  const route = "GET /ilink/bot/get_bot_qrcode";
  const showCode = wechat.routes[route];
  wechat.routes[route] = (request) => {
    wechat.login = { status: "wait" };
    setTimeout(() => wechat.confirm(), SCAN_DELAY_MS).unref();
    return showCode(request);
  };
}

async function startStandIns(scope, home) {
  const relay = scope.own(await startRelay({ models: MODELS }));
  answerPrompts(relay);
  const mac = await standInForMac(scope, home);
  mac.mirror.publish("26.2.0", codexImage({ version: "26.2.0" }), { notes: "演示用的 Codex 应用" });
  // As if the Codex app had run here once before.
  writeFlagCache(home.path(CODEX_STORAGE));

  const authority = createAuthority(home.root);
  const wechat = scope.own(await new WeChat().start(authority.issue("127.0.0.1")));
  scanCodes(wechat);
  const platforms = scope.own(await startSkillPlatforms(home.root, { skills: SKILLS }));
  const certificates = [authority.caFile, platforms.product.ca_file].map((file) =>
    fs.readFileSync(file),
  );
  home.write("certificates.pem", certificates.join(""));

  const product = {
    ...mac.product,
    ...wechat.product,
    ...platforms.product,
    relay_url: relay.url,
    ca_file: home.path("certificates.pem"),
  };
  // The skill platforms are reached through a proxy, and everything else directly.
  const env = { ...platforms.env, NO_PROXY: "127.0.0.1" };
  return { wechat, product, env };
}

// The real `codex`, and an opener that only tells.
function install(home) {
  home.write("bin/xdg-open", '#!/bin/sh\necho "$1" >> "$HOME/opened"\n', 0o755);
  fs.symlinkSync(process.execPath, home.path("bin/node"));
  fs.symlinkSync(CODEX, home.path("bin/codex"));
  home.env.PATH = `${home.path("bin")}:/usr/bin:/bin`;
  fs.mkdirSync(home.path("tmp"));
  home.write(SETTINGS, JSON.stringify({ no_proxy: false }));

  let told = 0;
  fs.watchFile(home.path("opened"), { interval: 300 }, () => {
    const lines = (home.read("opened") ?? "").split("\n").filter(Boolean);
    for (const line of lines.slice(told)) say(`Orvana would open ${line}`);
    told = lines.length;
  });
  return () => fs.unwatchFile(home.path("opened"));
}

function greet() {
  say(`
Orvana runs in a throw-away home, against stand-ins on this machine and the real codex.

  Relay key  ${RELAY_KEY}
             The wizard installs the Codex app from the mirror, takes this key, and launches.
  Phone      Under 手机远程操控 press 微信扫码绑定: the phone scans the code after ${SCAN_DELAY_MS / 1000} s.
             Then type a message here and press Enter: it comes from that phone, and Codex's
             replies show here. "run touch hello.txt" has Codex run that command, /ls shows
             what it made, and /help lists the other commands.
  Skills     Skill 市场 offers pdf-tools and charts.

Close the window, or press Ctrl-C or Ctrl-D here, to end.
`);
}

// Lines typed here come from the phone, and what it receives is shown. `ended` resolves at the end
// of the input.
function connectPhone(wechat) {
  wechat.onReply = ({ text }) => say(`phone ← ${text.replaceAll("\n", "\n        ")}`);
  const lines = createInterface({ input: process.stdin });
  lines.on("line", (line) => line.trim() && wechat.deliver(line));
  const ended = new Promise((resolve) => lines.on("close", () => resolve(0)));
  return { ended, close: () => lines.close() };
}

// Each way that the demo can end, with its status. A fault in a stand-in ends it too, and so still
// ends all that it started.
function endings(app, phone) {
  const signalled = new Promise((resolve) => {
    for (const name of ["SIGINT", "SIGTERM", "SIGHUP"]) process.on(name, () => resolve(0));
  });
  const failed = new Promise((resolve) => {
    for (const name of ["uncaughtException", "unhandledRejection"]) {
      process.on(name, (error) => {
        console.error(error);
        resolve(1);
      });
    }
  });
  // Closing the window is an ordinary end, unless the application failed.
  return Promise.race([app.exited, phone.ended, signalled, failed]);
}

const ended = await Scope.run(async (scope) => {
  const home = new Home(scope);
  // Whatever the application started, the Codex app among them, ends before the home goes.
  scope.defer(async () => {
    for (const { pid } of home.processes()) signal(pid, "SIGTERM");
    const isEmpty = () => home.processes().length === 0;
    await waitFor("the end of every process", isEmpty, { timeout: 5000 }).catch(() => {
      for (const { pid } of home.processes()) signal(pid, "SIGKILL");
    });
  });
  const { wechat, product, env } = await startStandIns(scope, home);
  scope.defer(install(home));
  const session = sessionEnvironment();
  // Under WebKitWebDriver, as the demo's own test drives it.
  const automation = session.WEBKIT_INSPECTOR_SERVER ? ["--automation"] : [];
  const app = scope.spawn(
    built("orvana-harness"),
    [...home.productArguments(product), "--window", ...automation],
    {
      env: { ...home.env, ...env, TMPDIR: home.path("tmp"), ...session },
      stdio: ["ignore", "inherit", "inherit"],
    },
  );
  greet();
  const phone = connectPhone(wechat);
  scope.defer(phone.close);

  const status = await endings(app, phone);
  say("Ending the demo…");
  return status ?? 1;
});
say("Everything that the demo started has ended, and its home is removed.");
process.exit(ended);
