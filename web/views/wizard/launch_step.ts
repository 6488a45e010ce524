import { button } from "../../components/buttons";
import { callout, clipped, spread } from "../../components/layout";
import { statusPill } from "../../components/status";
import { html } from "../../html";
import { isBusy, readiness, state } from "../../state";
import { versionText } from "../install/view";
import { onFinishToWorkbench } from "../navigation";
import { launchButton } from "../overview/view";
import { maskedKey } from "../relay/key";
import { backButton, stepButton, stepIntro } from "./parts";

function check(done: boolean, text: string) {
  return html`<li class="check ${done && "done"}">
    <span class="check-mark">${done ? "✓" : "○"}</span>${clipped(text)}
  </li>`;
}

function keyCheck() {
  const { personalMode, relayKeyPresent } = readiness();
  if (personalMode) return check(true, "个人模式：无需中转密钥");
  return check(
    relayKeyPresent,
    `中转密钥：${relayKeyPresent ? maskedKey() || "已激活" : "尚未绑定"}`,
  );
}

function modelCheck() {
  const { personalMode, relayReady, relayKeyPresent } = readiness();
  const model = state.dashboard.codex_config.active_model;
  if (personalMode) return check(false, "登录与模型：在 Codex 内确认");
  if (relayReady && model) return check(true, `当前模型：${model}`);
  const missing = relayKeyPresent ? "尚未选择模型（请回第 2 步选择）" : "待绑定后选择";
  return check(false, `当前模型：${missing}`);
}

function checklist() {
  const app = check(state.dashboard.codex_app.installed, `官方客户端：${versionText("已就绪")}`);
  return html`<ul class="checklist">${app}${keyCheck()}${modelCheck()}</ul>`;
}

function missingStepButton() {
  const { ready, nextStep, relayKeyPresent } = readiness();
  if (ready) return null;
  const keyLabel = relayKeyPresent ? "去选择模型" : "去绑定密钥";
  return stepButton("btn-step-missing", nextStep === 1 ? "去安装 Codex" : keyLabel, nextStep);
}

/** The phone's Codex runs on the relay key even when the desktop uses the personal account. */
function introText() {
  const { personalMode, relayKeyPresent } = readiness();
  if (!personalMode) return "点击下方按钮启动官方 Codex；手机远程连接可以稍后设置。";
  const phone = relayKeyPresent
    ? "手机远程可使用已绑定的中转密钥。"
    : "手机远程仍需单独绑定中转密钥。";
  return `使用个人 ChatGPT 账号启动，登录状态请在 Codex 中确认。${phone}`;
}

export function launchStep() {
  const { ready, personalMode, status } = readiness();
  return [
    stepIntro(
      statusPill(ready && !isBusy(), status),
      personalMode ? "开始使用个人 Codex" : "开始使用免梯直连 Codex",
      introText(),
    ),
    checklist(),
    html`<div class="stack tight">
      ${launchButton("正在启动 Codex...", "large")}${missingStepButton()}
    </div>`,
    callout(
      "顺手连接手机（微信 · 飞书 · QQ）",
      "微信扫一扫或绑定飞书 / QQ 机器人，免公网 IP 直连本机 Codex，出门在外也能在手机上查项目、改代码、跑测试。",
      button("btn-go-remote", "去绑定手机 →", () => onFinishToWorkbench("remote")),
    ),
    spread(
      backButton(2),
      button("btn-finish-onboarding", "进入完整工作台 →", () => onFinishToWorkbench("overview")),
    ),
  ];
}
