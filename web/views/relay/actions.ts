import { invoke, settle } from "../../bridge";
import {
  attempt,
  failure,
  placeNotice,
  renderPage,
  runBusy,
  showNotice,
  success,
} from "../../page";
import type { CompanionDashboardDto, VerifyAndSaveResponse } from "../../protocol";
import { computeReadiness } from "../../readiness";
import { applyDashboard, currentScreen, type KeyError, state } from "../../state";
import { takeDashboard } from "../dashboard";
import { NO_KEY } from "../models/picker";

function verifiedNotice({ verification, dashboard: { launcher } }: VerifyAndSaveResponse) {
  const { masked_key, model_count, rtt_ms } = verification;
  let tail = "请在下方自行选择你要使用的模型（不会替你自动选择）。";
  if (launcher.provider_mode === "official") tail = "桌面仍使用个人账号；手机远程可使用此密钥。";
  else if (launcher.available_models.includes(launcher.preferred_model ?? "")) {
    tail = "桌面仍使用中转模式。";
  }
  return success(
    `密钥已保存（${masked_key}），已获取 ${model_count} 个模型（${rtt_ms} ms）。${tail}`,
  );
}

export function onVerifyAndSaveKey(apiKey: string) {
  // The wizard shows a refusal under the field.
  function refuse(keyError: KeyError) {
    state.keyError = keyError;
    return state.showOnboarding ? null : failure(keyError.text);
  }
  async function verify() {
    state.apiKeyDraft = apiKey;
    state.keyError = null;
    // Nothing to verify, and nothing to keep.
    if (!apiKey) return refuse({ text: "请输入访问密钥。", kept: false });
    const preferredModel = state.selectedModelDraft || null;
    const answer = await settle(invoke("verify_and_save_relay_key", { apiKey, preferredModel }));
    if (answer.error !== null) return refuse({ text: answer.error, kept: true });
    state.apiKeyDraft = "";
    applyDashboard(answer.value.dashboard);
    return verifiedNotice(answer.value);
  }
  runBusy("verify-key", verify, { clearsNotice: true });
}

export function onSelectModel(id: string) {
  async function select() {
    const earlier = state.selectedModelDraft;
    state.selectedModelDraft = id;
    try {
      return await invoke("sync_codex_relay_config", {
        preferredModel: id,
        customCodexHome: state.customCodexHomeDraft || null,
        preserveMode: true,
      });
    } catch (error) {
      // Otherwise the refused model would go out again with the next sync.
      state.selectedModelDraft = earlier;
      throw error;
    }
  }
  const work = takeDashboard(select, `默认主力模型已切换为 ${id}。`);
  runBusy("model", work, { errorPrefix: "切换模型失败：" });
}

function directoryNotice(dashboard: CompanionDashboardDto) {
  // Without a key there is no directory to have read, whatever the list holds.
  if (!computeReadiness(dashboard).relayKeyPresent) return failure(NO_KEY);
  const { last_error, status, models } = dashboard.launcher.model_directory;
  if (last_error) return failure(`模型目录刷新失败，已保留缓存：${last_error}`);
  return success(
    status === "empty"
      ? "目录请求成功，但线路返回了空模型列表；已保留当前选中模型。"
      : `已读取 ${models.length} 个模型。能力以字段级证据显示，不自动探测或生成目录。`,
  );
}

export function onRefreshModels() {
  const work = takeDashboard(() => invoke("refresh_model_directory", {}), directoryNotice);
  runBusy("models-refresh", work, { errorPrefix: "模型目录刷新失败：" });
}

let newestProbe: Promise<boolean>;

/** Of probes that overlap only the newest counts. Each resolves with whether that one succeeded. */
export function probeLines(): Promise<boolean> {
  const screen = currentScreen();
  const probe: Promise<boolean> = settle(invoke("probe_endpoints", {})).then(({ value, error }) => {
    if (probe !== newestProbe) return newestProbe;
    if (error === null) state.probeSummary = value;
    else placeNotice(failure(`线路测速失败：${error}`), screen);
    state.probing = false;
    renderPage();
    return error === null;
  });
  newestProbe = probe;
  state.probing = true;
  renderPage();
  return probe;
}

export function onSwitchLine(id: string) {
  attempt(async (screen) => {
    await invoke("switch_endpoint", { id });
    if (await probeLines()) showNotice(success("已更新默认直连节点。"), screen);
  }, "切换线路失败：");
}

export function onOpenWebLine(id: string) {
  attempt(() => invoke("navigate_to_endpoint", { id }), "打开 Web 入口失败：");
}

export function onToggleNoProxy(enabled: boolean) {
  attempt(async () => {
    const launcher = await invoke("set_no_proxy", { enabled });
    state.dashboard.launcher = launcher;
    await probeLines();
  }, "切换代理选项失败：");
}

export function onOpenKeyConsole() {
  attempt(() => invoke("open_key_console", {}));
}
