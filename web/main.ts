import { errorText, invoke } from "./bridge";
import { html, type Markup } from "./html";
import type { CompanionDashboardDto } from "./protocol";

function show(status: string, details: Markup | null = null) {
  const app = document.getElementById("app");
  if (!app) return;
  app.innerHTML = html`
    <section class="splash">
      <h1>Orvana</h1>
      <p id="splash-status-text" role="status">${status}</p>
      ${details}
    </section>`.text;
}

function showDashboard({ launcher, codex_config }: CompanionDashboardDto) {
  const mode = launcher.provider_mode === "relay" ? "中转模式" : "个人账号模式";
  show(
    `v${launcher.app_version} · ${mode}`,
    html`
      <p id="codex-home">${codex_config.codex_home}</p>
      ${launcher.config_notice !== null && html`<p role="alert">${launcher.config_notice}</p>`}`,
  );
}

show("正在初始化 Codex 免梯直连工作台...");
invoke("get_companion_dashboard", {}).then(showDashboard, (error) =>
  show(`启动初始化失败：${errorText(error)}`),
);
