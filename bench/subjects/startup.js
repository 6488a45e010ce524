// The shipped program against a bare window, each watched from outside, on the screen.

import { closeSync, openSync, readFileSync, readSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { SCREEN, startDisplay } from "../../tests/system/support/display.js";
import { built, Home } from "../../tests/system/support/home.js";
import { Scope } from "../../tests/system/support/scope.js";
import { waitFor } from "../../tests/system/support/wait.js";
import { alternate, plus, times } from "../measure.js";

const WATCHED = { width: 400, height: 160 };

// Xvfb keeps its screen in an XWD file: a header, a colour table, then four bytes a pixel. The
// result counts the dark pixels in the middle of the screen.
function watchScreen(scope, path) {
  const header = readFileSync(path);
  const rowBytes = header.readUInt32BE(48);
  const pixels = header.readUInt32BE(0) + 12 * header.readUInt32BE(76);
  const file = openSync(path);
  scope.defer(() => closeSync(file));
  const row = Buffer.alloc(4 * WATCHED.width);
  const [left, top] = [(SCREEN.width - WATCHED.width) / 2, (SCREEN.height - WATCHED.height) / 2];
  return () => {
    let dark = 0;
    for (let y = top; y < top + WATCHED.height; y++) {
      readSync(file, row, 0, row.length, pixels + y * rowBytes + 4 * left);
      for (let i = 0; i < row.length; i += 4) dark += row[i] < 128;
    }
    return dark;
  };
}

export default async function (scope) {
  const home = new Home(scope);
  const display = await startDisplay(scope, ["-fbdir", home.root]);
  const countDark = watchScreen(scope, home.path("Xvfb_screen0"));
  const area = WATCHED.width * WATCHED.height;
  const showsText = () => {
    const dark = countDark();
    return dark > 50 && dark < area / 10;
  };

  const start = (program) => () =>
    Scope.run(async (run) => {
      await waitFor("an empty screen", () => countDark() === area);
      const startedAt = performance.now();
      const { pid } = run.spawn(built(program), [], { env: { ...home.env, ...display.env } });
      await waitFor("text on the screen", showsText, { interval: 2 });
      const ms = performance.now() - startedAt;
      await sleep(500);
      const status = readFileSync(`/proc/${pid}/status`, "utf8");
      return { ms, mebibytes: Number(status.match(/VmRSS:\s*(\d+)/)[1]) / 1024 };
    });

  const [app, bare] = await alternate(15, start("orvana"), start("bare-window"));
  const baselineName = "bare WebKitGTK window";
  return [
    {
      name: "start to first drawn view",
      unit: "ms",
      value: app.ms,
      baseline: bare.ms,
      baselineName,
      target: times(1.15),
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
