// The wizard, and the tabs that set Codex up.

import assert from "node:assert/strict";
import { describe } from "node:test";
import { codexImage, codexLaunches, writeCodexApp } from "../standins/codex_app.js";
import { PLATFORM_TARGET, slowly } from "../standins/downloads.js";
import { lastWrittenFlag, writeFlagCache } from "../standins/flag_cache.js";
import { answer, codingModel, plainModel, RELAY_KEY, startRelay } from "../standins/relay.js";
import { Home, SETTINGS } from "./support/home.js";
import { APPLICATIONS, CODEX_STORAGE, standInForMac } from "./support/mac.js";
import { HOSTILE, Page } from "./support/page.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

const KEY_FIELD = 'input[type="password"]';
const MODELS = [
  codingModel("gpt-standin"),
  codingModel("gpt-standin-mini"),
  codingModel("no-responses", { protocols: { responses: false } }),
  plainModel(HOSTILE),
  plainModel("very-long-".repeat(20)),
];

async function start(scope, { installed = false, settings, product: more } = {}) {
  const home = new Home(scope);
  const relay = scope.own(await startRelay({ models: MODELS }));
  const { mirror, product } = await standInForMac(scope, home);
  const image = codexImage({ version: "26.2.0" });
  mirror.publish("26.2.0", image, {
    notes: HOSTILE,
    serve: slowly(image, { pieces: 50, pause: 40 }),
  });
  if (installed) writeCodexApp(home.path(`${APPLICATIONS}/Codex.app`));
  if (settings) home.write(SETTINGS, JSON.stringify(settings));
  const page = await Page.open(scope, {
    home,
    product: { ...product, relay_url: relay.url, ...more?.(relay) },
  });
  return { home, relay, mirror, page };
}

async function enterKey(page, key) {
  await page.fill(KEY_FIELD, key);
  await page.press("#btn-verify-key");
}

describe("the launcher's screens", { concurrency: 2 }, () => {
  scopedTest(
    "a start that failed can be tried again, from the splash it was served",
    async (scope) => {
      const { page } = await start(scope, { settings: { custom_codex_home: "relative" } });
      await page.shows("启动初始化失败：自定义 CODEX_HOME 必须为绝对路径");
      await page.check("splash");
      await page.call("set_companion_options", { customCodexHome: "" });
      await page.hold("get_companion_dashboard");
      await page.press("#btn-retry-bootstrap");
      await page.untilAnswered();
      // The splash that the page draws as it starts again is the first screen that it was served.
      const [drawn, served] = await page.run(async () => {
        const served = document.createElement("template");
        served.innerHTML = (await (await fetch("/")).text()).match(
          /<main id="app">(.*)<\/main>/s,
        )[1];
        return [document.getElementById("app").innerHTML, served.innerHTML];
      });
      assert.match(drawn, /正在初始化/);
      assert.equal(served, drawn);
      await page.release();
      await page.shows("3 步快速完成");
    },
  );

  scopedTest("the wizard leads from nothing to a running Codex", async (scope) => {
    const { home, page } = await start(scope);
    await page.shows("官方 Codex 26.2.0");
    await page.check("wizard-install");
    await page.press("#btn-install-release");
    await page.shows(/正在下载官方 Codex 安装包（\d+%）/);
    await page.shows("官方 Codex 已通过国内镜像完成安装！");

    await page.press('[data-step="2"]');
    await enterKey(page, "sk-wrong-0123456789");
    await page.shows("输入已保留");
    await page.check("wizard-bad-key");
    await enterKey(page, RELAY_KEY);
    await page.shows(HOSTILE);
    await page.check("wizard-models");
    await page.press('[data-onboard-model="gpt-standin-mini"]');
    await page.shows("gpt-standin-mini", "#toast");

    await page.press('[data-step="3"]');
    await page.shows("当前模型：gpt-standin-mini");
    await page.check("wizard-launch");
    await page.press("#btn-launch");
    const { pid, env } = await waitFor("Codex", () => codexLaunches(home.root)[0]);
    process.kill(pid);
    assert.equal(env.OPENAI_API_KEY, RELAY_KEY);
    await page.shows("已通过中转模式启动官方 Codex");
    await page.check("launched");
    assert.ok(!(await page.run(() => document.body.innerHTML)).includes(RELAY_KEY));
  });

  scopedTest("the texts name the applications folder in effect", async (scope) => {
    const { home, page } = await start(scope, { settings: { onboarding_dismissed: true } });
    const bundle = `${home.path(APPLICATIONS)}/Codex.app`;
    await page.shows(`尚未检测到 ${bundle}`, "#tab-content");
    await page.openTab("install");
    const placeholder = await page.run(() => document.getElementById("app-path-input").placeholder);
    assert.equal(placeholder, bundle);
  });

  scopedTest("the relay tab, and the way to the personal account and back", async (scope) => {
    const { home, relay, page } = await start(scope, { installed: true });
    const pressed = () => page.text('.model-pill[aria-pressed="true"]');
    await page.shows("3 步快速完成");
    await page.xdotool("key", "ctrl+shift+l");
    await page.shows("绕过系统代理");
    // Nothing has been tried before a key is bound.
    await page.shows("尚未绑定密钥，请先验证密钥", "#models-card");
    assert.doesNotMatch(await page.text("#app"), /失败/);
    await page.check("relay-empty");
    await enterKey(page, RELAY_KEY);
    await page.press('[data-pick-model="gpt-standin"]');
    await page.shows("gpt-standin", "#toast");
    await page.press('[data-pick-model="no-responses"]');
    await page.shows("Responses", "#toast");
    assert.match(await pressed(), /gpt-standin/);
    await page.check("relay-models");

    // Evidence counts for a day, and not from the future.
    for (const [hours, label] of [
      [23, "声明支持"],
      [24, "未知/证据过期"],
      [-1, "未知/证据过期"],
      [0, "声明支持"],
    ]) {
      await page.run((hours) => {
        window.realNow ??= Date.now;
        Date.now = () => realNow() + hours * 3_600_000;
      }, hours);
      await page.openTab("relay");
      await page.shows(`Codex 工具 ${label}`, '[id="model:gpt-standin"]');
    }
    await page.press('[data-model-sources="gpt-standin"] summary');
    await page.shows(/Responses 协议：声明支持 .* · 有效 · /, "#model-list");

    await page.fill("#model-search-input", "mini");
    assert.doesNotMatch(await page.text("#model-list"), /very-long/);
    relay.models = [...MODELS, codingModel("newer-mini")];
    await page.press("#btn-refresh-models");
    await page.shows("newer-mini", "#model-list");

    const other = scope.own(await startRelay());
    await page.call("set_custom_endpoint", { url: other.origin });
    relay.routes.health = relay.routes.models = answer(503);
    await page.press("#btn-probe");
    await page.shows("异常", "#lines-card");
    relay.routes = {};
    await page.press("[data-switch-line]");
    await waitFor("the line", () => JSON.parse(home.read(SETTINGS)).selected_endpoint_id);
    await page.check("relay-lines");

    await page.openTab("overview");
    await page.check("overview");
    await page.press("#btn-official");
    await page.shows("切换到中转", "#btn-sync");
    await page.check("overview-personal");
    await page.press("#btn-sync");
    await page.shows("同步中转配置", "#btn-sync");
    assert.equal(JSON.parse(home.read(SETTINGS)).provider_mode, "relay");
  });

  scopedTest("a notice shows only on the tab whose action gave it", async (scope) => {
    const key = btoa(`untrusted comment: minisign public key\n${"A".repeat(56)}\n`);
    const { page } = await start(scope, {
      installed: true,
      settings: { onboarding_dismissed: true },
      product: (relay) => ({ update_feed_url: `${relay.origin}/no-feed`, update_public_key: key }),
    });
    const stays = async (words, from, others, where = "#toast") => {
      await page.shows(words, where);
      for (const tab of others) {
        await page.openTab(tab);
        await page.lacks("#toast");
      }
      await page.openTab(from);
      await page.lacks("#toast");
    };
    await page.openTab("relay");
    await enterKey(page, RELAY_KEY);
    await stays("密钥已保存", "relay", ["skills"]);
    await page.press('[data-pick-model="gpt-standin"]');
    await page.openTab("overview");
    await page.press("#btn-sync");
    await stays("已同步中转配置。", "overview", ["relay", "remote"]);
    await page.press("#btn-launcher-update");
    await stays(/./, "overview", ["relay"], '#toast [role="alert"]');

    // An answer that comes after its tab was left waits there.
    await page.hold("sync_codex_relay_config");
    await page.press("#btn-sync");
    await page.openTab("install");
    await page.release();
    await page.until("the answer", () => !document.querySelector("#btn-fetch-releases:disabled"));
    await page.check("install-without-notice");
    await page.lacks("#toast");
    await page.openTab("overview");
    await page.shows("已同步中转配置。", "#toast");
  });

  scopedTest("what the page answers follows the state", async (scope) => {
    const { home, page } = await start(scope, { installed: true });
    const nextLabel = () => page.text("#btn-step-next");
    await page.press('[data-step="2"]', "#btn-verify-key");
    await page.shows("请输入访问密钥。", "#key-error");
    assert.equal(await page.text("#key-error"), "请输入访问密钥。");
    assert.equal(await page.text("#btn-verify-key"), "验证密钥并获取模型");
    await page.check("wizard-empty-key");
    await page.press('[data-step="1"]');
    assert.equal(await nextLabel(), "下一步：激活访问密钥 →");

    await page.press('[data-step="2"]');
    await enterKey(page, RELAY_KEY);
    await page.shows("密钥已验证，请选择要使用的模型");
    await page.press('[data-step="1"]');
    assert.equal(await nextLabel(), "下一步：选择模型 →");
    await page.check("wizard-installed-with-key");
    await page.press('[data-step="2"]');
    // The row, not only the name, takes the click; the sources only open.
    await page.press('[id="model:gpt-standin"] [data-model-sources] summary');
    await page.shows("Responses 协议", '[data-model-sources="gpt-standin"]');
    await page.lacks("#toast");
    await page.clickOver('[id="model:gpt-standin"] .capabilities');
    await page.shows("默认主力模型已切换为 gpt-standin。", "#toast");
    await page.press('[data-step="1"]');
    assert.equal(await nextLabel(), "下一步：启动与连接手机 →");

    // A second launch ends the first.
    await page.press("#btn-step-next", "#btn-launch");
    await page.shows("已通过中转模式启动官方 Codex", "#toast");
    await page.press("#btn-launch");
    await page.shows("已重启正在运行的 Codex", "#toast");
    await page.check("wizard-relaunched");
    process.kill((await waitFor("the second Codex", () => codexLaunches(home.root)[1])).pid);

    await page.press("#btn-skip-onboarding");
    await page.press("#btn-official", "#btn-open-onboarding");
    await page.shows("开始使用个人 Codex");
    assert.doesNotMatch(await page.text("#wizard"), /仍需单独绑定/);
    await page.shows("手机远程可使用已绑定的中转密钥。", "#wizard");
    await page.check("wizard-personal-with-key");
  });

  scopedTest("a refresh of the models needs a key", async (scope) => {
    const { page } = await start(scope, { settings: { onboarding_dismissed: true } });
    await page.openTab("relay");
    await page.press("#btn-verify-key");
    await page.shows("请输入访问密钥。", "#toast");
    await page.press("#btn-refresh-models");
    await page.shows("尚未绑定密钥，请先验证密钥", '#toast [role="alert"]');
    assert.doesNotMatch(await page.text("#toast"), /已读取/);
    await page.run(() => document.getElementById("workbench-main").scrollTo(0, 0));
    await page.check("relay-refresh-without-key");
  });

  scopedTest("releases are listed, and localization is applied and restored", async (scope) => {
    const { home, mirror, page } = await start(scope, { installed: true });
    await page.openTab("install");
    await page.shows(HOSTILE);
    mirror.publish("26.3.0", codexImage()).sha256 = "0".repeat(63);
    await page.press("#btn-fetch-releases");
    await page.shows("26.3.0");
    await page.press("[data-install-release]");
    await page.shows("镜像清单缺少有效的 SHA-256，已阻止安装。", "#toast");
    await page.check("install");

    // The installed app is 26.1.0; the mirror lists an older one first.
    mirror.publish("25.0.0", codexImage({ version: "25.0.0" }));
    await page.press("#btn-fetch-releases");
    await page.shows("25.0.0");
    const rows = () =>
      page.run(() =>
        [...document.querySelectorAll(".list-row.release")].map((row) =>
          // biome-ignore lint/performance/useDomNodeTextContent: only what is drawn counts.
          row.innerText
            .replace(/\s+/g, " ")
            .replace(/ ?(SHA256|大小).*(?= (镜像升级|降级安装))/, "")
            .trim(),
        ),
      );
    assert.deepEqual(await rows(), [
      `Codex 25.0.0 ${PLATFORM_TARGET} · DMG 降级安装`,
      `Codex 26.3.0 最新 ${PLATFORM_TARGET} · DMG 镜像升级`,
      `Codex 26.2.0 ${PLATFORM_TARGET} · DMG 镜像升级`,
    ]);
    await page.press('[data-install-release="0"]');
    await page.shows("已通过国内镜像降级安装了较旧版本的官方 Codex（v25.0.0，此前为 v26.1.0）。");

    await page.openTab("localization");
    await page.press("#btn-apply-localization");
    await page.shows("请先启动一次 Codex", "#toast");
    writeFlagCache(home.path(CODEX_STORAGE));
    await page.press("#btn-apply-localization");
    await page.shows("简体中文", '[data-tab="localization"]');
    assert.equal(lastWrittenFlag(home.path(CODEX_STORAGE)), true);
    await page.check("localization");
    await page.press("#btn-restore-localization");
    await page.shows("原版资源", '[data-tab="localization"]');
    assert.equal(lastWrittenFlag(home.path(CODEX_STORAGE)), false);
  });
});
