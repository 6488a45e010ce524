// No address names a user: its host would be sent the password, and the page would show it.

import assert from "node:assert/strict";
import { startMirror } from "../standins/mirror.js";
import { Harness } from "./support/harness.js";
import { Home, SETTINGS } from "./support/home.js";
import { scopedTest } from "./support/scope.js";

const WITH_USER = ["https://alice:s3cret@mirror.example", "https://alice@mirror.example/x"];

scopedTest(
  "every address setting and argument refuses user info in its own words",
  async (scope) => {
    const app = new Harness(scope);
    const before = app.home.read(SETTINGS);
    for (const [command, args, refusal] of [
      [
        "set_companion_options",
        (url) => ({ mirrorManifestUrl: url }),
        "节点地址格式无效，请输入完整 URL",
      ],
      [
        "fetch_codex_mirror_releases",
        (url) => ({ manifestUrl: url }),
        "节点地址格式无效，请输入完整 URL",
      ],
      ["set_custom_endpoint", (url) => ({ url }), "节点地址格式无效，请输入完整 URL"],
      [
        "update_remote_settings",
        (url) => ({ previewBaseUrl: url }),
        "预览托管地址格式无效，请输入完整的 https:// 地址",
      ],
      ["update_remote_settings", (url) => ({ cloudHubUrl: url }), "云端 Hub 地址格式无效"],
      [
        "install_codex_release",
        (url) => ({ url, sha256: "a".repeat(64), format: "dmg" }),
        "下载地址格式无效",
      ],
      ["open_external", (url) => ({ url }), "外部链接格式无效"],
    ]) {
      // Another parser would find the user "a" in the last one.
      for (const url of [...WITH_USER, "https://a\\@mirror.example/"]) {
        assert.equal(await app.refusal(command, args(url)), refusal, `${command} ${url}`);
      }
    }
    assert.equal(app.home.read(SETTINGS), before);
    const overview = JSON.stringify(await app.call("get_remote_overview"));
    assert.ok(!overview.includes("alice") && !overview.includes("mirror.example"), overview);
    assert.deepEqual(app.opened, []);
  },
);

scopedTest("an address stored with user info is never sent with it", async (scope) => {
  const mirror = scope.own(await startMirror());
  const home = new Home(scope);
  const stored = mirror.url.replace("//", "//alice:s3cret@");
  home.write(SETTINGS, JSON.stringify({ mirror_manifest_url: stored }));
  const app = new Harness(scope, { home });
  const dashboard = JSON.stringify(await app.call("get_companion_dashboard"));
  assert.ok(!dashboard.includes("s3cret"), dashboard);
  // The product's own mirror takes its place, and this one hears nothing.
  assert.match(await app.refusal("fetch_codex_mirror_releases", {}), /^无法连接国内镜像源/);
  assert.deepEqual(mirror.requests, []);
});
