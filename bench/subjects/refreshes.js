// Refreshing the model directory again and again on one day, as a user who keeps clicking does,
// may neither slow the dashboard down nor make the settings file grow.

import { statSync } from "node:fs";
import { SETTINGS } from "../../tests/system/support/home.js";
import { alternate, atMost, timeCall, times } from "../measure.js";
import { boundToModels } from "./dashboard.js";

const REFRESHES = 100;

// Evidence is dated in whole seconds: each refresh gets a second of its own.
const nextSecond = () => new Promise((resolve) => setTimeout(resolve, 1000 - (Date.now() % 1000)));

export default async function (scope) {
  const app = await boundToModels(scope, 200);
  const settingsKiB = () => statSync(app.home.path(SETTINGS)).size / 1024;
  const dashboard = () => timeCall(app, "get_companion_dashboard");

  await nextSecond();
  await app.call("refresh_model_directory");
  const first = { kib: settingsKiB(), ...(await alternate(51, dashboard))[0] };
  for (let refresh = 1; refresh < REFRESHES; refresh++) {
    await nextSecond();
    await app.call("refresh_model_directory");
  }
  const last = { kib: settingsKiB(), ...(await alternate(51, dashboard))[0] };

  const baselineName = "after the first";
  return [
    {
      name: `settings file after ${REFRESHES} refreshes, 200 models`,
      unit: "KiB",
      value: last.kib,
      baseline: first.kib,
      baselineName,
      target: times(1.2),
    },
    {
      name: `dashboard after ${REFRESHES} refreshes, one frame`,
      unit: "ms",
      value: last.ms,
      baseline: first.ms,
      baselineName,
      target: atMost(16),
    },
  ];
}
