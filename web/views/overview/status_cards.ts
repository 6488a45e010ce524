import { linkButton } from "../../components/buttons";
import { clipped, spread } from "../../components/layout";
import { badge, tag } from "../../components/status";
import { type Content, html } from "../../html";
import { key_prefix } from "../../product";
import { defaultAppPath, isWindows, readiness, state } from "../../state";
import { versionText } from "../install/view";
import { onSelectTab } from "../navigation";

interface StatusCard {
  title: string;
  mark: Content;
  value: string;
  foot: [left: string, right: Content];
}

function statusCard(id: string, { title, mark, value, foot }: StatusCard) {
  return html`<section id="${id}" class="card status-card">
    ${spread(html`<h2>${title}</h2>`, mark)}
    <div class="status-value mono" title="${value}">${value}</div>
    <footer>${clipped(foot[0])}${foot[1]}</footer>
  </section>`;
}

function languageState() {
  const { launcher, localization } = state.dashboard;
  if (localization.patched) return "已启用官方简体中文";
  return launcher.auto_chinese_locale ? "启动时自动启用简体中文" : "官方默认语言";
}

function appCard() {
  const { installed, app_path, platform_target } = state.dashboard.codex_app;
  const absent = isWindows()
    ? "尚未检测到本机官方 Codex（Windows 版）"
    : `尚未检测到 ${defaultAppPath()}`;
  return statusCard("status-app", {
    title: "官方 Codex 客户端",
    mark: badge(installed ? "success" : "failure", versionText("已安装")),
    value: app_path ?? absent,
    foot: [
      `目标平台：${platform_target}`,
      installed
        ? clipped(languageState())
        : linkButton("link-install", "前往国内镜像安装 →", () => onSelectTab("install")),
    ],
  });
}

function keyCard() {
  const { launcher, codex_config: config } = state.dashboard;
  const { personalMode, relayReady } = readiness();
  const saved = relayReady || config.has_relay_key_snapshot;
  const unsaved = personalMode
    ? badge("neutral", "个人模式无需中转密钥")
    : badge("failure", "中转密钥待激活");
  return statusCard("status-key", {
    title: "访问密钥与中转配置",
    mark: saved ? badge("success", "中转密钥已保存") : unsaved,
    value:
      (config.auth_mode === "apikey" && config.masked_key) ||
      (config.has_relay_key_snapshot && launcher.masked_api_key) ||
      `未绑定 ${key_prefix}... 访问密钥`,
    foot: [
      personalMode ? "桌面端使用个人 ChatGPT 账号" : "桌面端使用中转",
      linkButton("link-key", saved ? "更换密钥/模型 →" : "立即激活密钥 →", () =>
        onSelectTab("relay"),
      ),
    ],
  });
}

function modelCard() {
  const { launcher, codex_config: config } = state.dashboard;
  const count = new Set([...launcher.available_models, config.active_model].filter(Boolean)).size;
  const model = config.active_model || launcher.preferred_model;
  return statusCard("status-model", {
    title: "中转已选模型",
    mark: tag(count ? `${count} 个可用` : "待拉取"),
    value: model || "尚未选择模型",
    foot: [
      launcher.relay_base_url,
      linkButton("link-model", model ? "切换模型 →" : "去选择模型 →", () => onSelectTab("relay")),
    ],
  });
}

export function statusCards() {
  return html`<div class="status-grid">${appCard()}${keyCard()}${modelCard()}</div>`;
}
