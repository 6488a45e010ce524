// Moving between the tabs and the wizard's steps, and the reads that each screen starts.

import { invoke, settle } from "../bridge";
import { renderPage } from "../page";
import type { Step } from "../readiness";
import { applyDashboard, currentScreen, readiness, state, type Tab } from "../state";
import { readReleasesForWizard, readReleasesOnce } from "./install/actions";
import { probeLines } from "./relay/actions";
import { refreshRemote } from "./remote/overview";

/** The notice of the screen being left goes with it; one that another screen's action gave waits. */
function showTab(tab: Tab) {
  if (state.toast?.screen === currentScreen()) state.toast = null;
  state.showOnboarding = false;
  state.pendingUnbind = null;
  state.tab = tab;
  renderPage();
}

export function onSelectTab(tab: Tab) {
  showTab(tab);
  if (tab === "relay" && !state.probeSummary && !state.probing) probeLines();
  if (tab === "install") readReleasesOnce();
  if (tab === "remote") refreshRemote();
}

/** Leaves the wizard without storing that it was dismissed. */
export function openDiagnostics() {
  showTab("relay");
  probeLines();
}

export function onGoStep(step: Step) {
  state.onboardingStep = step;
  state.toast = null;
  renderPage();
  readReleasesForWizard();
}

export function onOpenOnboarding() {
  state.pendingUnbind = null;
  state.showOnboarding = true;
  onGoStep(readiness().nextStep);
}

export async function onFinishToWorkbench(tab: Tab) {
  state.toast = null;
  showTab(tab);
  // If this fails, the wizard only comes back at the next start.
  const { value } = await settle(invoke("set_onboarding_dismissed", { dismissed: true }));
  if (value) applyDashboard(value);
  if (tab === "remote") refreshRemote();
  renderPage();
}
