import { type ButtonOptions, button } from "../../components/buttons";
import { type Content, html } from "../../html";
import type { Step } from "../../readiness";
import { onGoStep } from "../navigation";

export function stepIntro(pill: Content, title: string, text: string) {
  return html`<header class="step-intro">${pill}<h1>${title}</h1><p>${text}</p></header>`;
}

export function stepButton(id: string, label: string, step: Step, options?: ButtonOptions) {
  return button(id, label, () => onGoStep(step), options);
}

export const backButton = (step: Step) => stepButton("btn-step-back", "← 上一步", step);
