// The shipped program against a bare window, each watched from outside, on the screen.

import { setTimeout as sleep } from "node:timers/promises";
import { startDisplay } from "../../tests/system/support/display.js";
import { built, Home, SETTINGS } from "../../tests/system/support/home.js";
import { Scope } from "../../tests/system/support/scope.js";
import { waitFor } from "../../tests/system/support/wait.js";
import { alternate, memoryOf, plus, times } from "../measure.js";

const LEAST_SPLASH_MS = 320;

export default async function (scope) {
  const home = new Home(scope);
  home.write(SETTINGS, JSON.stringify({ onboarding_dismissed: true }));
  const display = await startDisplay(scope, home);

  const start = (program) => () =>
    Scope.run(async (run) => {
      await waitFor("an empty screen", display.isBlack);
      const startedAt = performance.now();
      const { pid } = run.spawn(built(program), [], { env: { ...home.env, ...display.env } });
      await waitFor("text on the screen", display.showsText, { interval: 2 });
      const ms = performance.now() - startedAt;
      if (program === "orvana")
        await waitFor("the workbench", display.showsWorkbench, { interval: 2 });
      const workbenchMs = performance.now() - startedAt;
      await sleep(500);
      return { ms, workbenchMs, mebibytes: memoryOf(pid, "VmRSS") };
    });

  const [app, bare] = await alternate(21, start("orvana"), start("bare-window"));
  const baselineName = "bare WebKitGTK window";
  return [
    {
      name: "start to first drawn view",
      unit: "ms",
      value: app.ms,
      baseline: bare.ms,
      baselineName,
      target: times(1.05),
    },
    {
      name: "start to drawn workbench",
      unit: "ms",
      value: app.workbenchMs,
      baseline: bare.ms + LEAST_SPLASH_MS,
      baselineName: "bare window and the splash's least time",
      target: times(1.1),
    },
    {
      name: "memory of the main process",
      unit: "MiB",
      value: app.mebibytes,
      baseline: bare.mebibytes,
      baselineName,
      target: plus(15),
    },
  ];
}
