// The largest package that is allowed, from its Base64 text to its checked and hashed files.

import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { rmSync } from "node:fs";
import { skillText } from "../../tests/standins/skill_platforms.js";
import { zip } from "../../tests/standins/zip.js";
import { Harness } from "../../tests/system/support/harness.js";
import { Home } from "../../tests/system/support/home.js";
import { alternate, atMost, memoryOf, times } from "../measure.js";

// 4,096 entries, just under 128 MiB, that pack into just under 32 MiB.
function largestPackage() {
  const files = { "SKILL.md": skillText("large") };
  for (let i = 1; i < 4096; i++) {
    files[`data/${i % 64}/${i}`] = Buffer.concat([randomBytes(7800)], 32 * 1024);
  }
  return zip(files).toString("base64");
}

export default async function (scope) {
  const home = new Home(scope);
  const dataBase64 = largestPackage();
  home.write("package.txt", dataBase64);
  const args = { fileName: "large.zip", dataBase64 };
  const line = Buffer.from(JSON.stringify({ id: 0, command: "prepare_local_skill", args }));

  // Each time in a new process, whose peak is then this call's.
  const prepare = async () => {
    const app = new Harness(scope, { home });
    await app.call("list_installed_skills");
    const before = memoryOf(app.pid, "VmRSS");
    const start = performance.now();
    const { ok, error, arrivedAt } = await app.sendLine(line, 0);
    if (error) throw new Error(error);
    const mebibytes = memoryOf(app.pid, "VmHWM") - before;
    await app.call("discard_skill_install", { token: ok.token });
    await app.quit();
    return { ms: arrivedAt - start, mebibytes };
  };
  const tools = () => {
    const script = `base64 -d package.txt > package.zip && unzip -q package.zip -d out &&
      find package.zip out -type f -exec sha256sum {} +`;
    const start = performance.now();
    execFileSync("sh", ["-c", script], { cwd: home.root, stdio: "ignore" });
    const ms = performance.now() - start;
    rmSync(home.path("out"), { recursive: true });
    return { ms };
  };

  const [app, baseline] = await alternate(7, prepare, tools);
  const name = "preparing the largest skill package";
  return [
    {
      name,
      unit: "ms",
      value: app.ms,
      baseline: baseline.ms,
      baselineName: "base64, unzip, sha256sum",
      target: times(1.5),
    },
    {
      name: `${name}, extra memory`,
      unit: "MiB",
      value: app.mebibytes,
      baseline: dataBase64.length / 2 ** 20,
      baselineName: "its Base64 text",
      target: atMost(200),
    },
  ];
}
