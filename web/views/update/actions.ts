import { invoke, settle } from "../../bridge";
import { failure, info, placeNotice, renderPage, showNotice, success } from "../../page";
import type { LauncherUpdateInfo } from "../../protocol";
import { currentScreen, isBusy, isRunning, type Notice, state } from "../../state";
import { refreshRemote } from "../remote/overview";
import { skillMarket } from "../skills/state/controller";

const QUEUE_TICK_MS = 1500;

let queueTimer: number | undefined;

export const isUpdating = () => isRunning("launcher-update");
export const isUpdateOffered = () =>
  Boolean(state.launcherUpdate?.available) && !state.launcherUpdateDismissed;
const canStart = () => !isBusy() && Boolean(state.launcherUpdate?.available);

function checkNotice({ available, version, current_version }: LauncherUpdateInfo): Notice {
  const { brand_name } = state.dashboard.launcher;
  return available
    ? info(`发现新版本 ${brand_name} v${version}，可点击顶部横幅一键更新并重启。`)
    : success(`当前已是最新版本（v${current_version}）。`);
}

export async function checkLauncherUpdate({ silent }: { silent: boolean }) {
  if (state.checkingLauncherUpdate || isUpdating()) return;
  const screen = currentScreen();
  state.checkingLauncherUpdate = true;
  if (!silent) {
    state.toast = null;
    renderPage();
  }
  const { value, error } = await settle(invoke("check_launcher_update", {}));
  if (value) state.launcherUpdate = value;
  if (value?.available) state.launcherUpdateDismissed = false;
  if (!silent) placeNotice(error === null ? checkNotice(value) : failure(error), screen);
  state.checkingLauncherUpdate = false;
  renderPage();
}

export async function onInstallLauncherUpdate() {
  if (!canStart()) return;
  if (!skillMarket.isIdle()) {
    return showNotice(info("请先完成或取消技能市场中的操作，再更新启动器。"));
  }
  const screen = currentScreen();
  state.busyAction = "launcher-update";
  state.launcherUpdateProgress = { percent: 0, message: "正在检查运行中的远程任务并校验更新..." };
  state.toast = null;
  renderPage();

  const { value: installed, error } = await settle(invoke("install_launcher_update", {}));
  if (installed === false) state.launcherUpdateBlocked = true;
  else state.launcherUpdateQueued = false;
  // The application restarts now, and the page stays busy until it does.
  if (installed) return renderPage();
  if (error !== null) placeNotice(failure(error), screen);
  state.launcherUpdateProgress = null;
  state.busyAction = null;
  renderPage();
}

function armQueueTimer() {
  if (!state.launcherUpdateQueued || queueTimer !== undefined) return;
  queueTimer = setTimeout(async () => {
    queueTimer = undefined;
    if (state.launcherUpdateQueued) await refreshRemote();
    const isClear = state.remoteError === null && state.remote?.active_tasks === 0;
    if (state.launcherUpdateQueued && isClear) await onInstallLauncherUpdate();
    armQueueTimer();
  }, QUEUE_TICK_MS);
}

export function onQueueLauncherUpdate() {
  if (!canStart()) return;
  state.launcherUpdateQueued = true;
  state.launcherUpdateDismissed = false;
  renderPage();
  armQueueTimer();
}

export function onCancelQueuedUpdate() {
  if (isUpdating()) return;
  state.launcherUpdateQueued = false;
  clearTimeout(queueTimer);
  queueTimer = undefined;
  renderPage();
}

export function onDismissLauncherUpdate() {
  if (isUpdating()) return;
  state.launcherUpdateDismissed = true;
  onCancelQueuedUpdate();
}

/** The sidebar's button installs an update whose banner shows, and otherwise checks. */
export function onUpdateButton() {
  if (isUpdateOffered()) {
    onInstallLauncherUpdate();
  } else {
    state.launcherUpdateDismissed = false;
    checkLauncherUpdate({ silent: false });
  }
}
