// All that the page knows. Actions change it and then call `renderPage`; views only read it.

import type {
  CompanionDashboardDto,
  LauncherUpdateInfo,
  MirrorReleaseInfo,
  ProbeSummary,
  Progress,
  RemoteChannelKind,
  RemoteOverviewDto,
} from "./protocol";
import { computeReadiness, type Readiness, type Step } from "./readiness";

export type Tab = "overview" | "relay" | "remote" | "skills" | "install" | "localization";

export interface Notice {
  kind: "success" | "error" | "info";
  text: string;
}

/** Why the last key was not taken. `kept` when the relay refused a key that the field still holds. */
export interface KeyError {
  text: string;
  kept: boolean;
}

/** The wizard, or a tab of the workbench. */
export type Screen = Tab | "onboarding";

/** A notice, and the screen of the action that gave it: it shows there only. */
export interface PlacedNotice extends Notice {
  screen: Screen;
}

export type BusyAction =
  | "verify-key"
  | "install"
  | "launch"
  | "models-refresh"
  | "model"
  | "refresh"
  | "options"
  | "sync"
  | "official"
  | "i18n-apply"
  | "i18n-restore"
  | "remote-settings"
  | "feishu-save"
  | "qq-save"
  | `${"qr" | "start" | "stop" | "unbind"}-${RemoteChannelKind}`
  | "launcher-update";

/** What the fields hold, kept on each keystroke so that a redraw loses none of it. */
const INITIAL_DRAFTS = {
  apiKeyDraft: "",
  selectedModelDraft: "",
  modelSearchDraft: "",
  modelVendorFilter: "all",
  mirrorUrlDraft: "",
  customAppPathDraft: "",
  customCodexHomeDraft: "",
  remoteCwdDraft: "",
  remotePreviewUrlDraft: "",
  cloudHubUrlDraft: "",
  cloudHubDeviceDraft: "",
  feishuAppIdDraft: "",
  feishuAppSecretDraft: "",
  qqAppIdDraft: "",
  qqAppSecretDraft: "",
};

export type Drafts = typeof INITIAL_DRAFTS;

interface PageState extends Drafts {
  showOnboarding: boolean;
  onboardingStep: Step;
  tab: Tab;
  dashboard: CompanionDashboardDto;
  /** The one running action of those that change something. */
  busyAction: BusyAction | null;
  /** Stays until an action clears or replaces it, or its screen is left. */
  toast: PlacedNotice | null;
  keyError: KeyError | null;
  probeSummary: ProbeSummary | null;
  probing: boolean;
  remote: RemoteOverviewDto | null;
  remoteLoading: boolean;
  remoteError: string | null;
  /** The channel whose unbinding waits for confirmation. */
  pendingUnbind: RemoteChannelKind | null;
  releases: MirrorReleaseInfo[];
  loadingReleases: boolean;
  installProgress: Progress | null;
  launcherUpdate: LauncherUpdateInfo | null;
  launcherUpdateDismissed: boolean;
  checkingLauncherUpdate: boolean;
  launcherUpdateProgress: Progress | null;
  /** The update waits for the remote tasks to end. */
  launcherUpdateQueued: boolean;
  launcherUpdateBlocked: boolean;
}

/** Exists from `createState` on; only the splash is drawn before that. */
export let state: PageState;

export function createState(dashboard: CompanionDashboardDto, tab: Tab) {
  const { ready, nextStep } = computeReadiness(dashboard);
  state = {
    ...INITIAL_DRAFTS,
    showOnboarding: tab !== "relay" && !ready && !dashboard.launcher.onboarding_dismissed,
    onboardingStep: nextStep,
    tab,
    dashboard,
    busyAction: null,
    toast: null,
    keyError: null,
    probeSummary: null,
    probing: false,
    remote: null,
    remoteLoading: false,
    remoteError: null,
    pendingUnbind: null,
    releases: [],
    loadingReleases: false,
    installProgress: null,
    launcherUpdate: null,
    launcherUpdateDismissed: false,
    checkingLauncherUpdate: false,
    launcherUpdateProgress: null,
    launcherUpdateQueued: false,
    launcherUpdateBlocked: false,
  };
  applyDashboard(dashboard);
}

export function applyDashboard(dashboard: CompanionDashboardDto) {
  const { launcher, codex_app, codex_config } = dashboard;
  const relayModel = launcher.provider_mode === "relay" ? codex_config.active_model : null;
  state.dashboard = dashboard;
  state.mirrorUrlDraft = launcher.mirror_manifest_url;
  state.selectedModelDraft = launcher.preferred_model ?? relayModel ?? "";
  state.customAppPathDraft = launcher.custom_codex_app_path ?? codex_app.app_path ?? "";
  state.customCodexHomeDraft = launcher.custom_codex_home ?? "";
}

export function onDraftChange(changes: Partial<Drafts>) {
  Object.assign(state, changes);
  if ("apiKeyDraft" in changes) state.keyError = null;
}

export const readiness = (): Readiness => computeReadiness(state.dashboard);
export const currentScreen = (): Screen => (state.showOnboarding ? "onboarding" : state.tab);
export const isBusy = (): boolean => state.busyAction !== null;
export const isRunning = (action: BusyAction): boolean => state.busyAction === action;
export const isWindows = (): boolean =>
  state.dashboard.codex_app.platform_target.startsWith("windows-");

/** Where the Codex app is looked for first, and installed. */
export const defaultAppPath = (): string =>
  `${state.dashboard.launcher.applications_dir.replace(/\/+$/, "")}/Codex.app`;
