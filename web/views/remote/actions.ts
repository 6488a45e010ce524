import { invoke } from "../../bridge";
import { attempt, info, renderPage, runBusy, success } from "../../page";
import type { BotCredentials, RemoteChannelKind, RemoteSettings } from "../../protocol";
import { reveal } from "../../render/focus";
import { isBusy, state } from "../../state";
import { applyRemoteOverview, channelOf, fillRemoteDrafts, refreshRemote } from "./overview";

export type BotKind = "feishu" | "qq";

const BOT_ONLINE = {
  feishu: "飞书长连接验证成功并已上线！",
  qq: "QQ 机器人网关验证成功并已上线！",
};

export function onRefreshRemote() {
  refreshRemote({ userRequested: true });
}

export function onUpdateRemoteSettings(changes: RemoteSettings) {
  runBusy("remote-settings", async () => {
    const overview = await invoke("update_remote_settings", changes);
    applyRemoteOverview(overview);
    fillRemoteDrafts(overview, changes);
    return success("手机远程策略已更新。");
  });
}

export async function onStartRemoteQr(channel: RemoteChannelKind) {
  async function start() {
    await invoke("start_remote_qr_binding", { channel });
    await refreshRemote();
    return null;
  }
  await runBusy(`qr-${channel}`, start, { clearsNotice: true });
  // The code stands above the button that asked for it.
  document.getElementById("qr-card")?.scrollIntoView({ block: "nearest" });
}

export function onCancelRemoteQr() {
  attempt(async () => {
    applyRemoteOverview(await invoke("cancel_remote_qr_binding", {}));
    renderPage();
  });
}

export function onSaveBotCredentials(bot: BotKind, credentials: BotCredentials) {
  async function save() {
    applyRemoteOverview(await invoke(`save_${bot}_remote_credentials`, credentials));
    state[`${bot}AppSecretDraft`] = "";
    return success(BOT_ONLINE[bot]);
  }
  runBusy(`${bot}-save`, save, { clearsNotice: true });
}

export function onStartRemoteChannel(channel: RemoteChannelKind) {
  runBusy(`start-${channel}`, async () => {
    applyRemoteOverview(await invoke("start_remote_channel", { channel }));
    return success("已启动通道监听。");
  });
}

export function onStopRemoteChannel(channel: RemoteChannelKind) {
  runBusy(`stop-${channel}`, async () => {
    applyRemoteOverview(await invoke("stop_remote_channel", { channel }));
    return info("已停止通道监听。");
  });
}

export function onRequestUnbind(channel: RemoteChannelKind) {
  if (isBusy() || !channelOf(state.remote, channel).configured) return;
  state.pendingUnbind = channel;
  renderPage();
  reveal("btn-cancel-unbind");
}

export function onCancelUnbind() {
  if (isBusy()) return;
  const channel = state.pendingUnbind;
  state.pendingUnbind = null;
  renderPage();
  reveal(`btn-unbind-${channel}`);
}

export function onUnbindRemoteChannel(channel: RemoteChannelKind) {
  if (state.pendingUnbind !== channel) return;
  runBusy(`unbind-${channel}`, async () => {
    applyRemoteOverview(await invoke("unbind_remote_channel", { channel }));
    state.pendingUnbind = null;
    return info("已解绑该手机通道并清空本地凭证。");
  });
}

export function onOpenExternalUrl(url: string) {
  attempt(() => invoke("open_external", { url }));
}
