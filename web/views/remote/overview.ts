// Keeps the remote overview fresh.

import { invoke, settle } from "../../bridge";
import { Generation } from "../../generation";
import { placeNotice, renderPage, success } from "../../page";
import type {
  ChannelStatusDto,
  RemoteChannelKind,
  RemoteOverviewDto,
  RemoteSettings,
} from "../../protocol";
import { currentScreen, state } from "../../state";

const PAIRING_GRACE_MS = 1500;
const LONGEST_PAIRING_WAIT_MS = 900_000;

const overviewGeneration = new Generation();
let reading = Promise.resolve();
let followUp: Promise<void> | null = null;
let pairingTimer: number | undefined;

export function channelOf(
  overview: RemoteOverviewDto | null,
  kind: RemoteChannelKind,
): ChannelStatusDto {
  return (
    overview?.channels.find((channel) => channel.kind === kind) ?? {
      kind,
      label: kind,
      configured: false,
      state: "unconfigured",
      account_label: null,
      app_id_preview: null,
      allowed_count: 0,
      last_error: null,
    }
  );
}

/** Whether the account that the user was asked about is still the one bound. */
function keepsBinding(overview: RemoteOverviewDto, kind: RemoteChannelKind): boolean {
  const [held, fresh] = [channelOf(state.remote, kind), channelOf(overview, kind)];
  return (
    fresh.configured &&
    fresh.account_label === held.account_label &&
    fresh.app_id_preview === held.app_id_preview
  );
}

/**
 * Fills the drafts from the overview: with `saved`, only those of the settings that were saved, so
 * that what is being typed in another field is kept.
 */
export function fillRemoteDrafts(overview: RemoteOverviewDto, saved?: RemoteSettings) {
  const fill = (setting: keyof RemoteSettings) => !saved || saved[setting] !== undefined;
  if (fill("defaultCwd")) state.remoteCwdDraft = overview.default_cwd;
  if (fill("previewBaseUrl")) state.remotePreviewUrlDraft = overview.preview_base_url;
  if (fill("cloudHubUrl")) state.cloudHubUrlDraft = overview.cloud_hub_url;
  if (fill("cloudHubDeviceName")) state.cloudHubDeviceDraft = overview.cloud_hub_device_name;
}

export function applyRemoteOverview(overview: RemoteOverviewDto) {
  overviewGeneration.raise();
  if (state.pendingUnbind && !keepsBinding(overview, state.pendingUnbind)) {
    state.pendingUnbind = null;
  }
  if (!state.remote) fillRemoteDrafts(overview);
  state.remote = overview;
  state.remoteError = null;
  state.launcherUpdateBlocked = overview.active_tasks > 0;
  armPairingRefresh(overview);
}

/** The application issues a new code when it is asked after the old one has expired. */
function armPairingRefresh({ pairing_locked, pairing_code_expires_at }: RemoteOverviewDto) {
  clearTimeout(pairingTimer);
  if (pairing_locked || !pairing_code_expires_at) return;
  const remaining = Math.max(0, pairing_code_expires_at * 1000 - Date.now());
  const delay = Math.min(remaining + PAIRING_GRACE_MS, LONGEST_PAIRING_WAIT_MS);
  pairingTimer = setTimeout(() => refreshRemote(), delay);
}

/**
 * One read runs at a time. Quiet requests made meanwhile become one further read, which they wait
 * for, and a read never overwrites what a command has answered since it began.
 */
export function refreshRemote({ userRequested = false } = {}): Promise<void> {
  if (!state.remoteLoading) {
    reading = readRemote(userRequested);
    return reading;
  }
  if (userRequested) return reading;
  followUp ??= reading.then(() => {
    followUp = null;
    return refreshRemote();
  });
  return followUp;
}

async function readRemote(userRequested: boolean) {
  const isCurrent = overviewGeneration.watch();
  const screen = currentScreen();
  state.remoteLoading = true;
  renderPage();

  const { value, error } = await settle(invoke("get_remote_overview", {}));
  if (isCurrent()) {
    state.remoteError = error;
    if (value) applyRemoteOverview(value);
    if (value && userRequested) placeNotice(success("已刷新手机远程通道状态。"), screen);
  }
  state.remoteLoading = false;
  renderPage();
}
