import { actions, button } from "../../components/buttons";
import { badge, progressBar } from "../../components/status";
import { html } from "../../html";
import { isBusy, state } from "../../state";
import {
  isUpdateOffered,
  isUpdating,
  onCancelQueuedUpdate,
  onDismissLauncherUpdate,
  onInstallLauncherUpdate,
  onQueueLauncherUpdate,
  onUpdateButton,
} from "./actions";

const activeTasks = () => state.remote?.active_tasks ?? 0;

function statusText() {
  if (state.launcherUpdateQueued) {
    return "已预约：远程任务结束且本机操作完成后，自动更新并重启启动器。可随时取消等待。";
  }
  if (!state.launcherUpdateBlocked) return "更新会重启启动器；开始前将再次检查远程任务。";
  const count = activeTasks() > 0 ? `（${activeTasks()} 个，含排队任务）` : "";
  return `远程任务尚未结束${count}，已阻止更新重启。`;
}

function bannerButtons() {
  const primary = { kind: "primary", size: "small", disabled: isBusy() } as const;
  if (isUpdating()) {
    return button("btn-update-action", "正在更新...", onInstallLauncherUpdate, primary);
  }
  if (state.launcherUpdateQueued) {
    return button("btn-update-action", "取消等待更新", onCancelQueuedUpdate, { size: "small" });
  }
  return [
    state.launcherUpdateBlocked
      ? button("btn-update-action", "任务结束后更新并重启", onQueueLauncherUpdate, primary)
      : button("btn-update-action", "立即更新并重启", onInstallLauncherUpdate, primary),
    button("btn-dismiss-update", "稍后", onDismissLauncherUpdate, { size: "small" }),
  ];
}

export function updateBanner() {
  const { launcherUpdate: update, launcherUpdateProgress: progress } = state;
  if (!update || !isUpdateOffered()) return null;
  return html`<section id="update-banner" class="update-banner">
    <div class="row-text">
      <div class="row-title">
        ${badge("success", "发现新版本")}
        <span class="clip">${state.dashboard.launcher.brand_name} v${update.version}</span>
      </div>
      ${update.notes && html`<p class="hint update-notes">${update.notes}</p>`}
      <p class="hint" role="status">${statusText()}</p>
    </div>
    ${actions(bannerButtons())}
    ${progress && progressBar("update-progress", progress)}
  </section>`;
}

function buttonLabel() {
  const update = state.launcherUpdate;
  if (isUpdating()) return "正在更新启动器...";
  if (state.checkingLauncherUpdate) return "正在检查更新...";
  return update?.available ? `升级到 v${update.version}` : "检查启动器更新";
}

export function updateButton() {
  if (!state.dashboard.launcher.launcher_updates_enabled) return null;
  return button("btn-launcher-update", buttonLabel(), onUpdateButton, {
    size: "small",
    disabled: state.checkingLauncherUpdate || isUpdating() || (isUpdateOffered() && isBusy()),
  });
}
