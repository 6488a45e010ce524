import { invoke, settle } from "../../bridge";
import { runBusy, success } from "../../page";
import { applyDashboard, readiness, state } from "../../state";
import { readDashboard, takeDashboard } from "../dashboard";

export function onRefreshDashboard() {
  const work = takeDashboard(readDashboard, "已重新检测本机 Codex 与配置文件状态。");
  runBusy("refresh", work, { errorPrefix: "刷新状态失败：" });
}

export function onSyncRelayConfig() {
  const sync = () =>
    invoke("sync_codex_relay_config", {
      preferredModel: state.selectedModelDraft || null,
      customCodexHome: state.customCodexHomeDraft || null,
    });
  runBusy("sync", takeDashboard(sync, "已同步中转配置。"), { errorPrefix: "同步配置失败：" });
}

export function onSwitchToOfficial() {
  const work = takeDashboard(
    () => invoke("switch_to_official_mode", {}),
    "已切换到个人账号模式。点击「启动个人 Codex」继续。",
  );
  runBusy("official", work, { errorPrefix: "切换个人账号失败：" });
}

export function onLaunchCodex() {
  if (!readiness().ready) return;
  async function launch() {
    const message = await invoke("launch_codex_app", {});
    const { value } = await settle(readDashboard());
    if (value) applyDashboard(value);
    return success(message);
  }
  runBusy("launch", launch, { clearsNotice: true });
}
