import { attributes, type Content, html } from "../html";
import type { Progress } from "../protocol";
import type { Notice } from "../state";

export type Tone = "success" | "failure" | "neutral";

export function badge(tone: Tone, text: Content) {
  return html`<span class="badge ${tone}"><span class="clip">${text}</span></span>`;
}

export function tag(text: Content) {
  return html`<span class="tag clip">${text}</span>`;
}

/** A pill with a dot that is green when all is well. */
export function statusPill(isWell: boolean, text: string) {
  return html`<span class="status-pill ${isWell && "well"}">${text}</span>`;
}

/** Nothing without a text. */
export function banner(kind: Notice["kind"], text: Content, action?: Content) {
  if (!text) return null;
  return html`<div class="banner ${kind}" role="${kind === "error" ? "alert" : "status"}">
    <span>${text}</span>${action}
  </div>`;
}

export function noticeBanner(id: string, notice: Notice | null) {
  return notice && html`<div id="${id}" class="notice">${banner(notice.kind, notice.text)}</div>`;
}

/** Nothing without a text. */
export function hint(text: Content) {
  return text ? html`<p class="hint">${text}</p>` : null;
}

/** Nothing without a text. */
export function errorLine(text: Content, id?: string) {
  return text ? html`<p ${attributes({ id })} class="error-line" role="alert">${text}</p>` : null;
}

/** Stands where a list has nothing to show, or nothing yet. */
export function emptyState(text: Content) {
  return html`<p class="empty-state" role="status">${text}</p>`;
}

export function progressBar(id: string, { message, percent }: Progress) {
  const filled = Math.min(100, Math.max(0, percent));
  return html`<div id="${id}" class="progress">
    <div class="spread"><span>${message}</span><span class="mono">${percent}%</span></div>
    <div class="progress-track" role="progressbar" aria-label="${message}" aria-valuenow="${filled}">
      <div class="progress-fill" style="width: ${filled}%"></div>
    </div>
  </div>`;
}
