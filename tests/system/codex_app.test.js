import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import * as fs from "node:fs";
import {
  codexImage,
  codexLaunches,
  packDirectory,
  REFUSE_TO_QUIT,
  sealOf,
  writeCodexApp,
} from "../standins/codex_app.js";
import { halfOf, PLATFORM_TARGET, slowly } from "../standins/downloads.js";
import { lastWrittenFlag, writeFlagCache } from "../standins/flag_cache.js";
import { unusedPort } from "../standins/loopback.js";
import { MANIFEST } from "../standins/mirror.js";
import { startProxy } from "../standins/proxy.js";
import { answer, codingModel, RELAY_KEY, startRelay } from "../standins/relay.js";
import { writeFaultyProgram } from "./support/cuts.js";
import { Harness } from "./support/harness.js";
import { CACHE_DIR, Home, SETTINGS } from "./support/home.js";
import { APPLICATIONS, CODEX_STORAGE, standInForMac } from "./support/mac.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

const APP = `${APPLICATIONS}/Codex.app`;
const CACHE = `${CACHE_DIR}/orvana-cache`;
const CONFIG = ".codex-morvent/config.toml";
const MODEL = "gpt-standin";
const PROGRESS = "codex-install-progress";
const INHERITED = {
  OPENAI_API_KEY: "sk-personal",
  CODEX_API_KEY: "sk-personal",
  OPENAI_BASE_URL: "https://elsewhere.invalid",
  https_proxy: "http://proxy.invalid",
  NODE_USE_ENV_PROXY: "1",
};

async function start(scope, { env } = {}) {
  const home = new Home(scope);
  const relay = scope.own(await startRelay());
  const { mirror, tools, product } = await standInForMac(scope, home);
  const app = new Harness(scope, { home, env, product: { ...product, relay_url: relay.url } });
  return { home, relay, mirror, tools, app };
}

const bindKey = (app) =>
  app.call("verify_and_save_relay_key", { apiKey: RELAY_KEY, preferredModel: MODEL });

const names = (home, name) =>
  fs.existsSync(home.path(name)) ? fs.readdirSync(home.path(name)) : [];

// A process that has ended has no command line, even before it is reaped.
const isRunning = ({ pid }) =>
  fs.existsSync(`/proc/${pid}`) && fs.readFileSync(`/proc/${pid}/cmdline`).length > 0;

const startOf = (home, pid) =>
  waitFor("the app's start", () => codexLaunches(home.root).find((start) => start.pid === pid));

async function launch(app) {
  const message = await app.call("launch_codex_app");
  const started = await startOf(app.home, Number(message.match(/PID (\d+)/)[1]));
  const known = ["CODEX_HOME", ...Object.keys(INHERITED)].filter((name) => name in started.env);
  const env = Object.fromEntries(known.map((name) => [name, started.env[name]]));
  return { ...started, env, message: message.replace(started.pid, "N") };
}

scopedTest("Codex is listed, installed, localized, launched and restored", async (scope) => {
  const { home, mirror, tools, app } = await start(scope, { env: INHERITED });
  const empty = await app.call("get_companion_dashboard");
  assert.deepEqual(Object.keys(empty), ["launcher", "codex_app", "codex_config", "localization"]);
  assert.equal(
    await app.refusal("apply_codex_localization"),
    "未检测到官方 Codex 应用，无法启用简体中文",
  );

  const image = codexImage({ version: "26.2.0" });
  mirror.publish("26.1.0", image, { target: "windows-x86_64" });
  const serve = slowly(image, { pieces: 400, pause: 1 });
  const asset = mirror.publish("26.2.0", image, { notes: "更快了", serve });
  mirror.manifest.releases[0].assets.unshift({ ...asset, target: "darwin-ppc" });
  assert.deepEqual(await app.call("fetch_codex_mirror_releases"), [
    { version: "26.2.0", notes: "更快了", asset, latest: true, older: false },
    { version: "26.1.0", notes: null, asset: null, latest: false, older: false },
  ]);
  assert.equal(mirror.requests[0].headers["cache-control"], "no-cache");

  const sha256 = ` SHA256:${asset.sha256.toUpperCase()}\n`;
  const { dashboard, ...outcome } = await app.call("install_codex_release", { ...asset, sha256 });
  assert.deepEqual(outcome, { completed: true, message: "官方 Codex 已通过国内镜像完成安装！" });
  assert.deepEqual(dashboard.codex_app, {
    installed: true,
    app_path: home.path(APP),
    executable_path: home.path(`${APP}/Contents/MacOS/Codex`),
    version: "26.2.0",
    build_version: "1000",
    bundle_identifier: "com.openai.codex",
    asar_path: home.path(`${APP}/Contents/Resources/app.asar`),
    asar_exists: true,
    cli_path: empty.codex_app.cli_path,
    platform_target: PLATFORM_TARGET,
  });
  assert.equal(JSON.parse(home.read(SETTINGS)).custom_codex_app_path, home.path(APP));
  assert.deepEqual(tools.done(), ["attach", "codesign", "ditto", "detach"]);
  assert.deepEqual([names(home, APPLICATIONS), names(home, CACHE)], [["Codex.app"], []]);

  const events = app.payloads(PROGRESS);
  const percents = events.filter(({ stage }) => stage === "downloading").map((e) => e.percent);
  const increasing = [...new Set([0, ...percents, 100])].sort((a, b) => a - b);
  assert.deepEqual(percents, increasing);
  const later = events.slice(percents.length).map(({ message, ...rest }) => rest);
  const whole = { percent: 100, downloaded_bytes: image.length, total_bytes: image.length };
  assert.deepEqual(
    later,
    ["verifying", "installing", "done"].map((stage) => ({ stage, ...whole })),
  );

  // An app that has never run has no flag cache.
  const seal = sealOf(home.path(APP));
  await bindKey(app);
  const first = await launch(app);
  assert.match(first.message, /^已通过中转模式启动官方 Codex（PID N）；.*请先启动一次 Codex/);
  assert.deepEqual(first.args, ["--no-proxy-server"]);
  assert.deepEqual(first.env, {
    CODEX_HOME: home.path(".codex-morvent"),
    OPENAI_API_KEY: RELAY_KEY,
  });

  // It has made one by now, and has edited its configuration.
  writeFlagCache(home.path(CODEX_STORAGE));
  fs.appendFileSync(home.path(CONFIG), '\n[projects."/work"]\ntrust_level = "trusted"\n');
  const second = await launch(app);
  assert.equal(
    second.message,
    "已通过中转模式启动官方 Codex（PID N），已重启正在运行的 Codex，已启用简体中文界面",
  );
  assert.deepEqual([first, second].map(isRunning), [false, true]);
  assert.equal(lastWrittenFlag(home.path(CODEX_STORAGE)), true);
  assert.match(home.read(CONFIG), /localeOverride = .zh-CN.[\s\S]*trusted/);

  const restored = (await app.call("restore_codex_localization")).localization;
  assert.deepEqual([restored.patched, restored.entry_count], [false, 0]);
  assert.equal(lastWrittenFlag(home.path(CODEX_STORAGE)), false);
  const { localization } = await app.call("apply_codex_localization", { customLocaleJson: "{" });
  assert.deepEqual(localization, {
    app_installed: true,
    app_path: home.path(APP),
    asar_path: home.path(CODEX_STORAGE),
    asar_exists: true,
    patched: true,
    patch_version: "26.2.0",
    entry_count: 1,
    has_backup: false,
    integrity_synced: true,
    message: "已启用官方内置简体中文（已解锁 1 项离线缓存）",
  });
  assert.equal(sealOf(home.path(APP)), seal);

  assert.equal(await app.quit(), 0);
  assert(isRunning(second));
});

// The switch for a direct connection is the relay's: the personal login keeps the user's proxy.
scopedTest("official mode starts Codex in the personal home, with no key", async (scope) => {
  const { home, app } = await start(scope, { env: INHERITED });
  await bindKey(app);
  await app.call("switch_to_official_mode");
  assert.match(await app.refusal("launch_codex_app"), /^未检测到本机安装的官方 Codex 桌面端/);

  writeCodexApp(home.path(APP));
  for (const [directConnection, restarted] of [
    [true, ""],
    [false, "，已重启正在运行的 Codex"],
  ]) {
    await app.call("set_companion_options", { directConnection });
    const { message, args, env } = await launch(app);
    assert.equal(message, `已通过个人账号模式启动官方 Codex（PID N）${restarted}`);
    assert.deepEqual(args, []);
    const { https_proxy, NODE_USE_ENV_PROXY } = INHERITED;
    assert.deepEqual(env, { CODEX_HOME: home.path(".codex"), https_proxy, NODE_USE_ENV_PROXY });
  }
  assert.deepEqual(fs.readdirSync(home.path(".codex")), []);
  assert.doesNotMatch(home.read(CONFIG), /localeOverride/);
});

scopedTest("a launch ends only copies of that very executable, and never kills", async (scope) => {
  const { home, app } = await start(scope, { env: { LANG: "C" } });
  const bundle = home.path("应用 (新)/C++ [x].app");
  const executable = `${bundle}/Contents/MacOS/Codex`;
  writeCodexApp(bundle);
  const bystanders = [];
  for (const path of [
    `${bundle}/Contents/Resources/codex`,
    `${executable}-helper`,
    executable.replace(".app", "-app"),
  ]) {
    home.write(path.slice(home.root.length), fs.readFileSync(executable), 0o755);
    bystanders.push(await startOf(home, scope.spawn(path, [executable], { env: home.env }).pid));
  }
  await bindKey(app);
  await app.call("set_companion_options", { customCodexAppPath: bundle, autoChineseLocale: false });
  const first = await launch(app);
  assert.equal(first.message, "已通过中转模式启动官方 Codex（PID N）");

  home.write(REFUSE_TO_QUIT, "");
  await app.call("set_companion_options", { autoChineseLocale: true });
  assert.match(await app.refusal("launch_codex_app"), /未能退出/);
  assert.doesNotMatch(home.read(CONFIG), /localeOverride/);
  assert(isRunning(first));

  fs.rmSync(home.path(REFUSE_TO_QUIT));
  fs.symlinkSync(bundle, home.path("Linked.app"));
  await app.call("set_companion_options", { customCodexAppPath: home.path("Linked.app") });

  const second = await launch(app);
  assert.match(
    second.message,
    /^已通过中转模式启动官方 Codex（PID N），已重启正在运行的 Codex[，；]/,
  );
  const running = codexLaunches(home.root).filter(isRunning);
  const ids = (processes) => processes.map(({ pid }) => pid);
  assert.deepEqual(ids(running), ids([...bystanders, second]));
});

scopedTest("nothing starts on a relay that Codex could not work with", async (scope) => {
  const { home, relay, app } = await start(scope);
  const refusal = () => app.refusal("launch_codex_app");
  writeCodexApp(home.path(APP));
  assert.equal(await refusal(), "请先验证并绑定当前配置目录的中转 API Key");

  await bindKey(app);
  for (const [model, expected] of [
    [codingModel(MODEL, { protocols: { responses: false } }), /声明不支持所选模型.*桌面未启动/],
    [codingModel(MODEL, { tools: { codex: false } }), /明确不支持 Codex 工具格式/],
    [codingModel("another"), new RegExp(MODEL)],
  ]) {
    relay.models = [model];
    await app.call("refresh_model_directory");
    assert.match(await refusal(), expected);
  }
  relay.models = [codingModel(MODEL)];
  await bindKey(app);

  fs.chmodSync(home.path(`${APP}/Contents/MacOS/Codex`), 0o644);
  assert.equal(await refusal(), "未找到官方 Codex 可执行文件，请重新检测或安装。");
  fs.chmodSync(home.path(`${APP}/Contents/MacOS/Codex`), 0o755);
  home.write(".codex-morvent/auth.json", '{"tokens": {"access_token": "personal"}}');
  assert.match(await refusal(), /auth.json 或模型目录被外部修改/);
  assert.deepEqual(codexLaunches(home.root), []);
});

scopedTest("a mirror that lists nothing usable says why", async (scope) => {
  const proxy = scope.own(await startProxy());
  const { mirror, app } = await start(scope, { env: { http_proxy: proxy.url } });
  const refusal = (manifestUrl) => app.refusal("fetch_codex_mirror_releases", { manifestUrl });
  for (const [served, expected] of [
    [answer(503), "镜像清单接口返回异常状态码 HTTP 503"],
    [Buffer.from("<html>"), "镜像清单 JSON 格式无效"],
    [{ releases: { version: "1" } }, "镜像清单 JSON 格式无效"],
    [[{ version: "1" }], "镜像清单 JSON 格式无效"],
    [
      { releases: [{ version: 26 }, { version: "1", assets: {} }] },
      "镜像清单中未解析到任何可用版本记录",
    ],
    [{ releases: [{ version: " " }] }, "镜像清单中未解析到任何可用版本记录"],
    [Buffer.alloc(5 << 20, " "), "镜像清单拉取失败: response body is too large"],
  ]) {
    mirror.files[MANIFEST] = served;
    assert.equal(await refusal(" "), expected);
  }
  // One release or asset that cannot be read hides no other.
  const asset = {
    target: PLATFORM_TARGET,
    url: "https://m.example/c.dmg",
    sha256: null,
    bytes: 1,
    format: "dmg",
  };
  const broken = { target: "windows-x86_64", url: 5 };
  mirror.files[MANIFEST] = {
    releases: [null, "x", 5, [], { version: 26 }, { version: "2", assets: [broken, asset] }],
  };
  assert.deepEqual(await app.call("fetch_codex_mirror_releases", {}), [
    { version: "2", notes: null, asset, latest: false, older: false },
  ]);
  assert.equal(await refusal("file:///etc/passwd"), "仅支持 http:// 或 https:// 协议地址");
  assert.match(await refusal(`http://127.0.0.1:${await unusedPort()}`), /^无法连接国内镜像源/);

  mirror.files["/own"] = { releases: [{ version: "1" }] };
  await app.call("set_companion_options", { mirrorManifestUrl: `${mirror.origin}/own` });
  await app.call("set_no_proxy", { enabled: false });
  assert.equal(await refusal(null), undefined);
  assert.deepEqual(proxy.requests, [`GET ${mirror.origin}/own`]);
});

scopedTest("a bad release leaves the installed app alone, and nothing behind", async (scope) => {
  const { home, mirror, tools, app } = await start(scope);
  writeCodexApp(home.path(APP));
  const before = home.files(APPLICATIONS);
  async function expectRefusal(args, expected) {
    assert.match((await app.refusal("install_codex_release", args)) ?? "installed", expected);
    assert.deepEqual(home.files(APPLICATIONS), before);
    const left = [names(home, APPLICATIONS), names(home, CACHE), tools.mounts()];
    assert.deepEqual(left, [["Codex.app"], [], []]);
  }

  const image = codexImage({ version: "26.2.0" });
  const good = mirror.publish("26.2.0", image);
  for (const sha256 of [null, "", good.sha256.slice(1), `sha256: ${good.sha256}`]) {
    await expectRefusal({ ...good, sha256 }, /^镜像清单缺少有效的 SHA-256，已阻止安装。/);
  }
  await expectRefusal({ ...good, format: "msix" }, /不支持的安装包格式/);
  await expectRefusal({ ...good, url: "http://mirror.invalid/codex.dmg" }, /必须使用 https/);
  fs.chmodSync(`${tools.directory}/codesign`, 0o644);
  await expectRefusal(good, /缺少.*codesign/);
  fs.chmodSync(`${tools.directory}/codesign`, 0o755);
  assert.deepEqual(mirror.requests, []);

  for (const [serve, expected] of [
    [answer(404), /^下载安装包返回异常状态码 HTTP 404$/],
    [answer(302, "", { location: "http://mirror.invalid/" }), /^下载安装包失败: .*必须使用 https/],
    [
      halfOf(image),
      new RegExp(`不完整（预期 ${image.length} 字节，实际 ${image.length / 2} 字节）`),
    ],
    [Buffer.concat([image, image]), new RegExp(`安装包超过 ${image.length} 字节大小限制`)],
    [codexImage({ version: "26.2.1" }), new RegExp(`SHA-256 校验未通过（预期 ${good.sha256}，`)],
  ]) {
    await expectRefusal(mirror.publish("served", image, { serve }), expected);
  }
  const unlisted = { ...mirror.publish("served", image, { serve: Buffer.concat([image, image]) }) };
  await expectRefusal({ ...unlisted, bytes: null }, /SHA-256 校验未通过/);
  assert.deepEqual(tools.done(), []);

  const link = (volume) => fs.symlinkSync(home.path(APP), `${volume}/Codex.app`);
  for (const [listed, expected] of [
    [randomBytes(1000), /^挂载安装镜像失败: hdiutil: image not recognized$/],
    [codexImage({ identifier: "com.example.other" }), /未找到官方 Codex 应用/],
    [packDirectory(link), /未找到官方 Codex 应用/],
    [codexImage({ team: "STRANGER00" }), /代码签名校验.*failed to satisfy/],
    [codexImage({ files: { "Contents/Resources/app.asar": "altered" } }), /签名.*sealed resource/],
  ]) {
    await expectRefusal(mirror.publish("listed", listed), expected);
  }
  tools.setFaults({ attach: "fail" });
  await expectRefusal(good, /^挂载安装镜像失败/);
  tools.setFaults({ ditto: "fail", detach: "busy" });
  await expectRefusal(good, /^复制 Codex 应用失败/);
  assert(!app.payloads(PROGRESS).some(({ stage }) => stage === "done"));

  tools.setFaults({ codesign: "hang" });
  const done = tools.done().length;
  app.send("install_codex_release", good);
  await waitFor("the signature check", () => tools.done().slice(done).includes("codesign"));
  assert.equal(
    await app.refusal("install_codex_release", good),
    "Codex 安装已在进行，请勿重复提交。",
  );
  assert.equal(await app.quit(), 0);
  assert.deepEqual(
    [home.files(APPLICATIONS), names(home, CACHE), tools.mounts()],
    [before, [], []],
  );
});

scopedTest("an install replaces Codex wherever it is, and no other app", async (scope) => {
  const { home, mirror, tools, app } = await start(scope);
  const asset = mirror.publish("26.2.0", codexImage({ name: "ChatGPT.app", version: "26.2.0" }));
  const other = home.path(`${APPLICATIONS}/ChatGPT.app`);
  writeCodexApp(other, { identifier: "com.example.other" });
  const before = home.files(APPLICATIONS);
  await app.call("set_companion_options", { customCodexAppPath: other });
  assert.match(await app.refusal("install_codex_release", asset), /不是官方 Codex，未覆盖/);

  home.write(`${CACHE}/codex-left-by-a-kill.dmg`, "");
  writeCodexApp(home.path("Applications/Codex.app"), { files: { "Contents/old": "" } });
  const { codex_app } = (await app.call("install_codex_release", asset)).dashboard;
  assert.equal(codex_app.app_path, home.path("Applications/Codex.app"));
  assert.equal(codex_app.version, "26.2.0");
  assert.equal(home.read("Applications/Codex.app/Contents/old"), null);
  assert.deepEqual([names(home, "Applications"), names(home, CACHE)], [["Codex.app"], []]);
  assert.deepEqual(home.files(APPLICATIONS), before);

  tools.setFaults({ detach: "fail" });
  assert.match(await app.refusal("install_codex_release", asset), /^安装已完成，但未能卸载/);
});

scopedTest(
  "a release below the installed one is shown and answered as a downgrade",
  async (scope) => {
    const { mirror, app } = await start(scope);
    const installed = mirror.publish("26.2.0", codexImage({ version: "26.2.0" }));
    await app.call("install_codex_release", installed);
    const older = mirror.publish("25.0.0", codexImage({ version: "25.0.0" }));
    const marks = (await app.call("fetch_codex_mirror_releases")).map(
      ({ version, latest, older }) => `${version} ${latest} ${older}`,
    );
    assert.deepEqual(marks, ["25.0.0 false true", "26.2.0 true false"]);
    const { dashboard, message } = await app.call("install_codex_release", older);
    assert.equal(dashboard.codex_app.version, "25.0.0");
    assert.equal(
      message,
      "已通过国内镜像降级安装了较旧版本的官方 Codex（v25.0.0，此前为 v26.2.0）。",
    );
    assert.equal(await app.quit(), 0);
  },
);

scopedTest("a launch without the app leaves the Codex home as it was", async (scope) => {
  const { home, app } = await start(scope);
  await bindKey(app);
  const before = home.files(".codex-morvent");
  for (let click = 0; click < 2; ++click) {
    assert.equal(
      await app.refusal("launch_codex_app"),
      "未检测到本机安装的官方 Codex 桌面端，请先通过「安装与镜像更新」一键安装或手动选择路径。",
    );
  }
  assert.deepEqual(home.files(".codex-morvent"), before);
});

scopedTest(
  "a disk error at any flush of an app update names the disk and the file",
  async (scope) => {
    const home = new Home(scope);
    const { mirror, product } = await standInForMac(scope, home);
    writeCodexApp(home.path(APP), { version: "26.1.0" });
    writeCodexApp(home.path("seals/Codex.app"), { version: "26.2.0" });
    const whole = [sealOf(home.path(APP)), sealOf(home.path("seals/Codex.app"))];
    const asset = mirror.publish("26.2.0", codexImage({ version: "26.2.0" }));
    const failed = [];
    // Some flushes only make a change last, and the update goes on without them.
    for (let when = 1; when <= 6; when++) {
      const program = writeFaultyProgram(home, "faulty", {
        kind: "fsync",
        fault: "error=EIO",
        when,
      });
      const app = new Harness(scope, { home, product, program });
      const answer = await app.send("install_codex_release", asset);
      assert.equal(await app.quit(), 0);
      if (!("ok" in answer)) {
        failed.push(when);
        assert.doesNotMatch(answer.error, /权/, `flush ${when}`);
        assert.match(answer.error, /\(\/[^)]*\): .*磁盘读写错误/, `flush ${when}`);
        assert.ok(whole.includes(sealOf(home.path(APP))), `flush ${when}: the app is not whole`);
      }
      fs.rmSync(home.path(APP), { recursive: true });
      writeCodexApp(home.path(APP), { version: "26.1.0" });
    }
    assert.ok(failed.includes(3), `failed at flushes ${failed}`);
  },
);
