import { button } from "../../components/buttons";
import { settingRow, toggleSwitch } from "../../components/fields";
import { callout, card, panelHeader } from "../../components/layout";
import { RELAY_HOME } from "../../product";
import { isBusy, isRunning, readiness, state } from "../../state";
import { onSaveOptions } from "../dashboard";
import { onSelectTab } from "../navigation";
import {
  onLaunchCodex,
  onRefreshDashboard,
  onSwitchToOfficial,
  onSyncRelayConfig,
} from "./actions";
import { statusCards } from "./status_cards";

export function launchButton(runningLabel: string, size: "medium" | "large") {
  const { ready, personalMode } = readiness();
  const label = personalMode ? "启动个人 Codex" : "启动中转 Codex";
  return button("btn-launch", isRunning("launch") ? runningLabel : label, onLaunchCodex, {
    kind: "primary",
    size,
    disabled: !ready || isBusy(),
  });
}

function description() {
  const { personalMode, ready, status } = readiness();
  if (personalMode) return "个人账号登录状态请在 Codex 中确认；中转配置单独保留。";
  if (!ready) return status;
  return `自动托管 ${RELAY_HOME} 中转配置与汉化资源，免梯子直连启动原版 Codex 桌面端`;
}

function modeButtons() {
  const { personalMode } = readiness();
  return [
    button("btn-sync", personalMode ? "切换到中转" : "同步中转配置", onSyncRelayConfig, {
      size: "small",
      disabled: isBusy(),
    }),
    button("btn-official", "切换到个人账号", onSwitchToOfficial, {
      size: "small",
      disabled: isBusy() || personalMode,
    }),
  ];
}

function strategyCard() {
  const { direct_connection, auto_chinese_locale } = state.dashboard.launcher;
  return card(
    "launch-strategy",
    {
      title: "启动策略与快速操作",
      subline: "桌面端可在个人账号和中转之间切换。手机远程使用中转配置。",
      aside: modeButtons(),
    },
    settingRow(
      "免梯直连启动（自动清除脏系统代理）",
      "中转模式启动时自动附带 --no-proxy-server 并清空 HTTP_PROXY/HTTPS_PROXY",
      toggleSwitch("switch-direct-connection", {
        label: "免梯直连启动",
        on: direct_connection,
        disabled: isBusy() || readiness().personalMode,
        onChange: (directConnection) => onSaveOptions({ directConnection }),
      }),
    ),
    settingRow(
      "优先简体中文界面（免梯自动解锁官方中文）",
      "启动时自动解锁官方内置的简体中文开关（enable_i18n）并写入 localeOverride = zh-CN，不修改应用签名",
      toggleSwitch("switch-auto-chinese", {
        label: "优先简体中文界面",
        on: auto_chinese_locale,
        disabled: isBusy(),
        onChange: (autoChineseLocale) => onSaveOptions({ autoChineseLocale }),
      }),
    ),
  );
}

function nextStepCallout() {
  if (state.dashboard.codex_app.installed) {
    return callout(
      "连接手机 · 微信 / 飞书 / QQ 远程操控本机 Codex",
      "免公网 IP 直连官方网关，手机扫码绑定后即可在微信、飞书或 QQ 中随时下发编程任务、切换项目目录。",
      button("btn-go-remote", "配置手机连接 →", () => onSelectTab("remote")),
    );
  }
  return callout(
    "本机尚未安装官方 Codex 桌面端",
    "你可以前往「安装与镜像更新」通过国内镜像一键下载并校验安装，或直接手动指定已有官方客户端路径。",
    button("btn-go-install", "去安装 Codex", () => onSelectTab("install"), { kind: "primary" }),
  );
}

export function overviewView() {
  return [
    panelHeader(
      "Codex 启动与配置",
      description(),
      button("btn-refresh-dashboard", "重新检测", onRefreshDashboard, { disabled: isBusy() }),
      launchButton("正在启动...", "medium"),
    ),
    statusCards(),
    strategyCard(),
    nextStepCallout(),
  ];
}
