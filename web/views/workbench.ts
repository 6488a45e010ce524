import { brand } from "../components/brand";
import { button } from "../components/buttons";
import { banner, noticeBanner, statusPill } from "../components/status";
import { attributes, type Content, control, html } from "../html";
import { shownNotice } from "../page";
import { tagline } from "../product";
import { readiness, state, type Tab } from "../state";
import { installView, versionText } from "./install/view";
import { localizationView } from "./localization";
import { onOpenOnboarding, onSelectTab } from "./navigation";
import { overviewView } from "./overview/view";
import { onOpenKeyConsole } from "./relay/actions";
import { savedKeyText } from "./relay/key";
import { relayView } from "./relay/view";
import { remoteView } from "./remote/view";
import { skillMarketView } from "./skills/view";
import { supportContact } from "./support";
import { isUpdating } from "./update/actions";
import { updateBanner, updateButton } from "./update/view";

interface TabEntry {
  label: string;
  secondLine: () => string;
  view: () => Content;
}

const TABS: Record<Tab, TabEntry> = {
  overview: { label: "概览与启动", secondLine: () => readiness().status, view: overviewView },
  relay: {
    label: "密钥与中转线路",
    secondLine: () => savedKeyText("已保存密钥") ?? "未绑定密钥",
    view: relayView,
  },
  remote: { label: "手机远程操控", secondLine: channelsOnline, view: remoteView },
  skills: { label: "Skill 市场", secondLine: () => "发现技能 · 本地安装", view: skillMarketHost },
  install: { label: "安装与镜像更新", secondLine: () => versionText("已安装"), view: installView },
  localization: {
    label: "界面汉化与工具",
    secondLine: () => (state.dashboard.localization.patched ? "简体中文" : "原版资源"),
    view: localizationView,
  },
};

function channelsOnline() {
  const count = state.remote?.channels.filter((channel) => channel.state === "connected").length;
  return count ? `${count} 个通道在线` : "微信 · 飞书 · QQ";
}

function skillMarketHost() {
  return html`<div id="skill-market-host" ${attributes({ inert: isUpdating() })}>
    ${skillMarketView.render()}
  </div>`;
}

function navigationItem(tab: Tab) {
  const { label, secondLine } = TABS[tab];
  return html`<button ${control(["data-tab", tab], { click: () => onSelectTab(tab) })} type="button"
    class="nav-item" ${attributes({ "aria-current": tab === state.tab && "page" })}>
    <span class="nav-label">${label}</span>
    <span class="nav-line clip mono">${secondLine()}</span>
  </button>`;
}

function sidebar() {
  const { ready, status } = readiness();
  return html`<aside class="sidebar" aria-label="启动器导航">
    ${brand(state.dashboard.launcher, tagline)}
    <nav>${(Object.keys(TABS) as Tab[]).map(navigationItem)}</nav>
    <footer>
      ${statusPill(ready, status)}
      ${button("btn-sidebar-key-console", "获取 / 充值访问密钥 →", onOpenKeyConsole, {
        kind: "primary",
        size: "small",
      })}
      ${button("btn-open-onboarding", "打开 3 步新手引导", onOpenOnboarding, { size: "small" })}
      ${updateButton()}
      ${supportContact()}
    </footer>
  </aside>`;
}

export function workbenchView() {
  return html`<div class="workbench">
    ${sidebar()}
    <div id="workbench-main" class="workbench-main">
      <div class="workbench-column">
        ${updateBanner()}
        ${banner("info", state.dashboard.launcher.config_notice)}
        ${noticeBanner("toast", shownNotice())}
        <div id="tab-content" class="stack">${TABS[state.tab].view()}</div>
      </div>
    </div>
  </div>`;
}
