// A release is hashed as it is streamed to the disk, so it is read once and never held whole.

import { execFile } from "node:child_process";
import { randomBytes } from "node:crypto";
import { rmSync } from "node:fs";
import { promisify } from "node:util";
import { Harness } from "../../tests/system/support/harness.js";
import { Home } from "../../tests/system/support/home.js";
import { standInForMac } from "../../tests/system/support/mac.js";
import { Scope } from "../../tests/system/support/scope.js";
import { waitFor } from "../../tests/system/support/wait.js";
import { alternate, memoryOf, plus, times } from "../measure.js";

const run = promisify(execFile);

export default async function (scope) {
  const home = new Home(scope);
  const { mirror, product } = await standInForMac(scope, home);
  const asset = mirror.publish("26.1.0", randomBytes(300 << 20));

  // The bytes are no disk image, so the install ends soon after their check.
  const install = () =>
    Scope.run(async (round) => {
      const app = new Harness(round, { home, product });
      await app.call("get_companion_dashboard");
      const idle = memoryOf(app.pid, "VmRSS");
      const start = performance.now();
      const ended = app.send("install_codex_release", asset);
      const isChecked = () => app.events.at(-1)?.payload.stage === "installing";
      await waitFor("the checked download", isChecked, { interval: 2 });
      const ms = performance.now() - start;
      await ended;
      return { ms, idle, peak: memoryOf(app.pid, "VmHWM") };
    });

  async function curlAndOpenssl() {
    const file = home.path("download.dmg");
    const start = performance.now();
    await run("curl", ["--silent", "--fail", "--output", file, asset.url], { env: home.env });
    const { stdout } = await run("openssl", ["dgst", "-sha256", file]);
    const ms = performance.now() - start;
    rmSync(file);
    if (!stdout.includes(asset.sha256)) throw new Error("curl's download is damaged");
    return { ms };
  }

  const [app, tools] = await alternate(7, install, curlAndOpenssl);
  return [
    {
      name: "300 MiB download with its check",
      unit: "ms",
      value: app.ms,
      baseline: tools.ms,
      baselineName: "curl, then openssl dgst",
      target: times(1.2),
    },
    {
      name: "peak memory during that download",
      unit: "MiB",
      value: app.peak,
      baseline: app.idle,
      baselineName: "before it",
      target: plus(20),
    },
  ];
}
