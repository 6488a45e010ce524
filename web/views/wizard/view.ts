import { brand } from "../../components/brand";
import { linkButton } from "../../components/buttons";
import { spread } from "../../components/layout";
import { banner, noticeBanner } from "../../components/status";
import { attributes, control, html } from "../../html";
import { shownNotice } from "../../page";
import type { Step } from "../../readiness";
import { readiness, state } from "../../state";
import { onFinishToWorkbench, onGoStep } from "../navigation";
import { onOpenKeyConsole } from "../relay/actions";
import { supportContact } from "../support";
import { updateBanner } from "../update/view";
import { installStep } from "./install_step";
import { keyStep } from "./key_step";
import { launchStep } from "./launch_step";

const STEP_BODIES = { 1: installStep, 2: keyStep, 3: launchStep };

function stepperItem(step: Step, label: string, done: boolean) {
  return html`<button ${control(["data-step", String(step)], { click: () => onGoStep(step) })}
    type="button" class="step ${done && "done"}"
    ${attributes({ "aria-current": step === state.onboardingStep && "step" })}>
    <span class="step-number">${done ? "✓" : step}</span><span class="clip">${label}</span>
  </button>`;
}

function stepper() {
  const { personalMode, relayReady, ready } = readiness();
  return html`<nav class="stepper" aria-label="引导步骤">
    ${stepperItem(1, "安装 Codex", state.dashboard.codex_app.installed)}
    ${stepperItem(2, personalMode ? "中转密钥（可选）" : "绑定密钥", relayReady)}
    ${stepperItem(3, "启动与连手机", ready)}
  </nav>`;
}

function footer() {
  const support = supportContact();
  return html`<footer class="wizard-footer">
    ${support && html`${support}<span aria-hidden="true">·</span>`}
    ${linkButton("link-wizard-key-console", "获取访问密钥 →", onOpenKeyConsole)}
  </footer>`;
}

export function wizardView() {
  const { launcher } = state.dashboard;
  return html`<div id="wizard" class="wizard">
    <section class="wizard-card">
      ${spread(
        brand(launcher, "3 步快速完成免梯直连配置"),
        linkButton("btn-skip-onboarding", "跳过进入工作台", () => onFinishToWorkbench("overview")),
      )}
      ${updateBanner()}
      ${banner("info", launcher.config_notice)}
      ${stepper()}
      ${noticeBanner("toast", shownNotice())}
      <div id="wizard-step" class="stack">${STEP_BODIES[state.onboardingStep]()}</div>
      ${footer()}
    </section>
  </div>`;
}
