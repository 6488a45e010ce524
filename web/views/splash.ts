import { LOGO } from "../components/brand";
import { html, type Markup } from "../html";

/** What the splash says while the page starts. The page is served with this splash drawn already. */
export const STARTING_STATUS = "正在初始化 Codex 免梯直连工作台...";

/** The splash, as the build draws it into the served page and the page draws it later. */
export function splashView(title: string, status: string, retry: boolean): Markup {
  return html`<section class="splash" aria-label="Codex 启动加载">
    <div class="splash-mark">${LOGO}</div>
    <h1>${title}</h1>
    <p id="splash-status-text" role="status">${status}</p>
    ${retry && html`<button id="btn-retry-bootstrap" class="button primary">重新初始化</button>`}
  </section>`;
}

export function showSplash(app: HTMLElement, status: string, onRetry?: () => void) {
  app.innerHTML = splashView(document.title, status, onRetry !== undefined).text;

  const retry = app.querySelector("button");
  retry?.addEventListener("click", () => {
    retry.disabled = true;
    onRetry?.();
  });
}

/**
 * Has the fonts of the next screen looked up and loaded while the splash has to show anyway. The
 * screen is drawn only then too: the answers that it needs can come before the splash is on the
 * screen, and would hold it back.
 */
export function rehearse(draw: () => Markup) {
  afterNextPicture(() => {
    const stage = document.createElement("div");
    stage.className = "rehearsal";
    stage.innerHTML = draw().text;
    document.body.appendChild(stage).getBoundingClientRect();
    stage.remove();
  });
}

function afterNextPicture(work: () => void) {
  requestAnimationFrame(() => setTimeout(work));
}
