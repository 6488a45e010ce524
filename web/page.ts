// What every action stands on: redrawing, the notice, and the busy lock.

import { errorText } from "./bridge";
import { Renderer, type Screens } from "./render/renderer";
import { type BusyAction, isBusy, type Notice, state } from "./state";

let renderer: Renderer;

export function createRenderer(root: HTMLElement, screens: Screens) {
  renderer = new Renderer(root, screens);
}

export function renderPage() {
  renderer.render();
}

export const success = (text: string): Notice => ({ kind: "success", text });
export const info = (text: string): Notice => ({ kind: "info", text });
export const failure = (text: string): Notice => ({ kind: "error", text });

export function showNotice(notice: Notice) {
  state.toast = notice;
  renderPage();
}

/** Runs work outside the busy lock, and shows its failure. */
export async function attempt(work: () => Promise<unknown>, errorPrefix = "") {
  try {
    await work();
  } catch (error) {
    showNotice(failure(errorPrefix + errorText(error)));
  }
}

interface BusyOptions {
  clearsNotice?: boolean;
  errorPrefix?: string;
}

/**
 * Runs work under the busy lock, or does nothing when that is taken. The page is drawn once the work
 * has come to its first wait, and again at its end, with the notice that it gives or its failure.
 */
export async function runBusy(
  action: BusyAction,
  work: () => Promise<Notice | null>,
  { clearsNotice = false, errorPrefix = "" }: BusyOptions = {},
) {
  if (isBusy()) return;
  state.busyAction = action;
  if (clearsNotice) state.toast = null;
  try {
    const started = work();
    renderPage();
    state.toast = (await started) ?? state.toast;
  } catch (error) {
    state.toast = failure(errorPrefix + errorText(error));
  } finally {
    state.busyAction = null;
    renderPage();
  }
}
