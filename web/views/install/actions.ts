import { invoke, settle } from "../../bridge";
import { failure, info, placeNotice, renderPage, runBusy, showNotice, success } from "../../page";
import type { MirrorAsset } from "../../protocol";
import { applyDashboard, currentScreen, isBusy, state } from "../../state";
import { refreshRemote } from "../remote/overview";

const CHECKSUM = /^(sha256:)?[0-9a-f]{64}$/i;

/** Even a silent read shows its failure. */
async function fetchReleases({ silent }: { silent: boolean }) {
  const manifestUrl = state.mirrorUrlDraft.trim() || null;
  const screen = currentScreen();
  state.loadingReleases = true;
  if (!silent) state.toast = null;
  renderPage();
  const read = await settle(invoke("fetch_codex_mirror_releases", { manifestUrl }));
  if (read.error === null) {
    state.releases = read.value;
    if (!silent)
      placeNotice(success(`已从国内镜像获取到 ${read.value.length} 个可用版本。`), screen);
  } else {
    placeNotice(failure(read.error), screen);
  }
  state.loadingReleases = false;
  renderPage();
}

export function onFetchReleases() {
  fetchReleases({ silent: false });
}

/** A silent read, unless a list is there or on its way. */
export function readReleasesOnce() {
  if (state.releases.length > 0 || state.loadingReleases) return;
  fetchReleases({ silent: true });
}

export function readReleasesForWizard() {
  if (state.onboardingStep === 1 && !state.dashboard.codex_app.installed) readReleasesOnce();
}

export function onInstallRelease({ url, sha256, format, bytes }: MirrorAsset) {
  if (isBusy()) return;
  if (!CHECKSUM.test(sha256?.trim() ?? "")) {
    return showNotice(failure("镜像清单缺少有效的 SHA-256，已阻止安装。请重新检查镜像清单。"));
  }
  async function install() {
    state.installProgress = { percent: 0, message: "准备下载安装包..." };
    const answer = await invoke("install_codex_release", { url, sha256, format, bytes });
    applyDashboard(answer.dashboard);
    // Which release is older than the installed one has changed with it.
    fetchReleases({ silent: true });
    // The app brings the command-line tool that the phone's tasks need.
    refreshRemote();
    return answer.completed ? success(answer.message) : info(answer.message);
  }
  runBusy("install", install, { clearsNotice: true });
}
