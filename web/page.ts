// What every action stands on: redrawing, the notice, and the busy lock.

import { errorText } from "./bridge";
import { Renderer, type Screens } from "./render/renderer";
import { type BusyAction, currentScreen, isBusy, type Notice, type Screen, state } from "./state";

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

/** Gives the notice to the screen whose action it answers, which is where that action began. */
export function placeNotice(notice: Notice, screen: Screen = currentScreen()) {
  state.toast = { ...notice, screen };
}

/** The notice of the screen that is showing. */
export const shownNotice = (): Notice | null =>
  state.toast?.screen === currentScreen() ? state.toast : null;

export function showNotice(notice: Notice, screen?: Screen) {
  placeNotice(notice, screen);
  renderPage();
}

/** Runs work outside the busy lock, and shows its failure on the screen that started it. */
export async function attempt(work: (screen: Screen) => Promise<unknown>, errorPrefix = "") {
  const screen = currentScreen();
  try {
    await work(screen);
  } catch (error) {
    showNotice(failure(errorPrefix + errorText(error)), screen);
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
  const screen = currentScreen();
  state.busyAction = action;
  if (clearsNotice) state.toast = null;
  try {
    const started = work();
    renderPage();
    const notice = await started;
    if (notice) placeNotice(notice, screen);
  } catch (error) {
    placeNotice(failure(errorPrefix + errorText(error)), screen);
  } finally {
    state.busyAction = null;
    renderPage();
  }
}
