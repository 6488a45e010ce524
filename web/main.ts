import { invoke, listen, settle } from "./bridge";
import { createRenderer, renderPage } from "./page";
import { createState, state, type Tab } from "./state";
import { readReleasesForWizard } from "./views/install/actions";
import { openDiagnostics } from "./views/navigation";
import { probeLines } from "./views/relay/actions";
import { applyRemoteOverview, refreshRemote } from "./views/remote/overview";
import { skillMarketView } from "./views/skills/view";
import { rehearse, STARTING_STATUS, showSplash } from "./views/splash";
import { checkLauncherUpdate } from "./views/update/actions";
import { wizardView } from "./views/wizard/view";
import { workbenchView } from "./views/workbench";

const LEAST_SPLASH_MS = 320;
const UPDATE_CHECK_DELAY_MS = 1200;

function initialTab(): Tab {
  return new URLSearchParams(location.search).get("mode") === "diagnostics" ? "relay" : "overview";
}

const draw = () => (state.showOnboarding ? wizardView() : workbenchView());

// The page arrives with the splash drawn, so that it shows before this script is read.
async function bootstrap(app: HTMLElement) {
  const splashIsOver = new Promise((resolve) => setTimeout(resolve, LEAST_SPLASH_MS));
  const [dashboard, remote] = await Promise.all([
    settle(invoke("get_companion_dashboard", {})),
    settle(invoke("get_remote_overview", {})),
  ]);
  if (dashboard.error !== null) {
    await splashIsOver;
    return showSplash(app, `启动初始化失败：${dashboard.error}`, () => {
      showSplash(app, STARTING_STATUS);
      bootstrap(app);
    });
  }

  createState(dashboard.value, initialTab());
  if (remote.error === null) applyRemoteOverview(remote.value);
  else state.remoteError = remote.error;
  rehearse(draw);
  await splashIsOver;

  createRenderer(app, {
    key: () =>
      state.showOnboarding ? `onboarding:${state.onboardingStep}` : `workbench:${state.tab}`,
    draw,
    afterDraw: () => skillMarketView.attach(document.getElementById("skill-market-host")),
  });
  subscribe();
  renderPage();
  startBackgroundReads();
}

function subscribe() {
  listen("codex-install-progress", ({ payload }) => {
    state.installProgress = payload;
    renderPage();
  });
  listen("launcher-update-progress", ({ payload }) => {
    state.launcherUpdateProgress = payload;
    renderPage();
  });
  listen("remote-channels-updated", () => refreshRemote());
  window.addEventListener("keydown", (event) => {
    if (!(event.metaKey || event.ctrlKey) || !event.shiftKey) return;
    if (event.key.toLowerCase() !== "l") return;
    event.preventDefault();
    openDiagnostics();
  });
}

function startBackgroundReads() {
  if (state.showOnboarding) readReleasesForWizard();
  else if (state.tab === "relay") probeLines();
  if (state.dashboard.launcher.launcher_updates_enabled) {
    setTimeout(() => checkLauncherUpdate({ silent: true }), UPDATE_CHECK_DELAY_MS);
  }
}

const app = document.getElementById("app");
if (app) bootstrap(app);
