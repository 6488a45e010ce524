import type { CompanionDashboardDto } from "./protocol";

export type Step = 1 | 2 | 3;

export interface Readiness {
  personalMode: boolean;
  relayKeyPresent: boolean;
  /** Empty when none is chosen. */
  model: string;
  modelInDirectory: boolean;
  relayReady: boolean;
  /** Whether Codex can be launched. A model that has left the directory does not prevent it. */
  ready: boolean;
  nextStep: Step;
  status: string;
}

export function computeReadiness(dashboard: CompanionDashboardDto): Readiness {
  const { launcher, codex_app, codex_config: config } = dashboard;
  const personalMode = launcher.provider_mode === "official";
  const keyActive =
    config.active_mode === "relay" && config.auth_mode === "apikey" && Boolean(config.masked_key);
  const relayKeyPresent = keyActive || config.has_relay_key_snapshot;
  const model = launcher.preferred_model || (!personalMode && config.active_model) || "";
  const models = launcher.available_models;
  const modelInDirectory = model !== "" && (models.length === 0 || models.includes(model));
  const relayReady = keyActive && model !== "";

  function progress(): [Step, string] {
    if (!codex_app.installed) return [1, "请先安装 Codex"];
    if (personalMode) return [3, "个人模式可启动"];
    if (relayReady && modelInDirectory) return [3, "中转配置已就绪"];
    if (relayReady) return [3, "所选模型不在当前目录，请重新选择"];
    return [2, relayKeyPresent ? "密钥已验证，请先选择模型" : "请先绑定中转密钥"];
  }

  const [nextStep, status] = progress();
  const ready = nextStep === 3;
  return {
    personalMode,
    relayKeyPresent,
    model,
    modelInDirectory,
    relayReady,
    ready,
    nextStep,
    status,
  };
}
