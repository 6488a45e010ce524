import { invoke } from "../bridge";
import { actions, button } from "../components/buttons";
import { card, clipped, codeBlock, definitions, panelHeader } from "../components/layout";
import { badge } from "../components/status";
import { attempt, runBusy } from "../page";
import { RELAY_HOME } from "../product";
import { isBusy, isRunning, state } from "../state";
import { takeDashboard } from "./dashboard";

function onApplyLocalization() {
  const work = takeDashboard(
    () => invoke("apply_codex_localization", {}),
    "已零侵入启用官方内置简体中文（enable_i18n + localeOverride = zh-CN），直接启动或重启 Codex 即可生效。",
  );
  runBusy("i18n-apply", work, { clearsNotice: true });
}

function onRestoreLocalization() {
  const work = takeDashboard(
    () => invoke("restore_codex_localization", {}),
    "已清理离线中文解锁状态并恢复官方默认语言设置。",
  );
  runBusy("i18n-restore", work, { clearsNotice: true });
}

function onOpenCodexHome() {
  attempt(() => invoke("open_codex_home_dir", {}));
}

function localeButtons() {
  const { app_installed, patched, has_backup } = state.dashboard.localization;
  const apply = patched ? "重新同步简体中文解锁" : "一键启用官方简体中文";
  return actions(
    button(
      "btn-apply-localization",
      isRunning("i18n-apply") ? "正在启用简体中文..." : apply,
      onApplyLocalization,
      { kind: "primary", disabled: !app_installed || isBusy() },
    ),
    button(
      "btn-restore-localization",
      isRunning("i18n-restore") ? "正在还原..." : "还原官方默认语言",
      onRestoreLocalization,
      { disabled: !(patched || has_backup) || isBusy() },
    ),
  );
}

function localeCard() {
  const { app_installed, patched, integrity_synced, asar_path, message } =
    state.dashboard.localization;
  const mark = patched
    ? badge("success", "已启用官方简体中文")
    : badge("failure", app_installed ? "待启用离线解锁" : "未就绪");
  const method = "零侵入解锁官方内置完整简体中文（支持 macOS 与 Windows 商店版，保留原版签名）";
  const integrity = integrity_synced
    ? "原版应用签名与 ASAR 资源零改动"
    : "检测到旧版 app.asar 备份，建议先点击还原";
  return card(
    "locale-card",
    { title: "官方 Codex 内置简体中文解锁", subline: message, aside: mark },
    definitions("key-values", [
      ["本地语言状态存储", clipped(asar_path ?? "未检测到", "mono")],
      ["实现方式", clipped(method)],
      ["应用完整性保护", clipped(integrity)],
    ]),
    localeButtons(),
  );
}

function auditCard() {
  const { codex_home, backup_count, sanitized_toml_preview } = state.dashboard.codex_config;
  return card(
    "audit-card",
    {
      title: `本机 ${RELAY_HOME} 配置审计（已脱敏）`,
      subline: `目录：${codex_home} · 已留存 ${backup_count} 份历史备份`,
      aside: button("btn-open-codex-home", "打开配置目录", onOpenCodexHome, { size: "small" }),
    },
    codeBlock(
      "config-preview",
      sanitized_toml_preview || `# 当前尚未生成 ${RELAY_HOME}/config.toml`,
    ),
  );
}

export function localizationView() {
  return [
    panelHeader(
      "界面汉化与配置工具箱",
      "免梯零侵入解锁官方 Codex 内置简体中文（enable_i18n + localeOverride = zh-CN），不改应用包、不破坏签名",
    ),
    localeCard(),
    auditCard(),
  ];
}
