import assert from "node:assert/strict";
import * as fs from "node:fs";
import { dirname } from "node:path";
import { Qq } from "../standins/qq.js";
import { Harness } from "./support/harness.js";
import { Home } from "./support/home.js";
import { Desk, REMOTE_SETTINGS } from "./support/phone.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

scopedTest(
  "settings start from their defaults, and change all at once or not at all",
  async (scope) => {
    const product = { preview_url: "https://preview.test", hub_url: "https://hub.test" };
    const app = new Harness(scope, { product });
    const { home } = app;
    const first = await app.call("get_remote_overview");
    assert.match(first.pairing_code, /^\d{6}$/);
    assert.deepEqual(
      [first.default_cwd, first.sandbox_mode, first.reasoning_effort, first.auto_publish_preview],
      [home.path("CodexRemote"), "workspace-write", "medium", false],
    );
    assert.deepEqual(
      first.channels.map(({ label, state }) => `${label} ${state}`),
      ["微信 unconfigured", "飞书 unconfigured", "QQ unconfigured"],
    );

    for (const [change, expected] of [
      [{ defaultCwd: "/no/such/place" }, /^指定工作目录不存在：\/no\/such\/place$/],
      [{ reasoningEffort: " " }, /推理档位不能为空/],
      [{ previewBaseUrl: "http://preview.test" }, /^预览托管地址格式无效/],
      [{ cloudHubUrl: "ftp://hub.test" }, /必须以 https:\/\/ 开头/],
      [{ cloudHubUrl: "ws://hub.test" }, /必须使用 https:\/\/ 加密地址/],
      [{ cloudHubUrl: "https://me:pass@hub.test" }, /格式无效/],
      [{ cloudHubUrl: " ", cloudHubEnabled: true }, /^请先填写云端 Hub 地址$/],
    ]) {
      assert.match(
        await app.refusal("update_remote_settings", { sandboxMode: "read-only", ...change }),
        expected,
      );
    }
    assert.deepEqual(await app.call("get_remote_overview"), first);
    assert.deepEqual(app.events, []);

    const change = {
      defaultCwd: ` ${home.root} `,
      reasoningEffort: "深度",
      previewBaseUrl: "http://localhost:1//",
      cloudHubUrl: "wss://hub.test/",
    };
    const changed = await app.call("update_remote_settings", change);
    assert.deepEqual(
      [
        changed.default_cwd,
        changed.reasoning_effort,
        changed.preview_base_url,
        changed.cloud_hub_url,
      ],
      [home.root, "high", "http://localhost:1", "wss://hub.test/"],
    );
    assert.deepEqual(app.events, [{ event: "remote-channels-updated", payload: null }]);
    await app.quit();
    assert.deepEqual(
      await new Harness(scope, { home, product }).call("get_remote_overview"),
      changed,
    );
  },
);

scopedTest(
  "damaged settings are said on the overview, and kept aside at the start",
  async (scope) => {
    const home = new Home(scope);
    const folder = dirname(REMOTE_SETTINGS);
    const aside = () =>
      Object.keys(home.files(folder)).filter((name) => name.includes(".unreadable-"));
    const valid = '{"qq":{"app_id":"1","app_secret":"s"}}';
    for (const damaged of [
      Buffer.from(valid.slice(0, -3)),
      Buffer.alloc(0),
      Buffer.from('{"qq":{"app_id":1,"app_secret":"s"}}'),
      Buffer.from('{"qq":{"app_id":"1\0","app_secret":"s"}}'),
      Buffer.concat([Buffer.from('{"qq":{"app_id":"'), Buffer.from([0xff]), Buffer.from('"}}')]),
    ]) {
      for (const name of aside()) fs.rmSync(home.path(name));
      fs.mkdirSync(home.path(folder), { recursive: true });
      fs.writeFileSync(home.path(REMOTE_SETTINGS), damaged);
      const app = new Harness(scope, { home });
      const overview = await app.call("get_remote_overview");
      const [copy] = aside();
      assert.equal(
        overview.config_notice,
        `远程通道配置文件无法读取，已另存为 ${copy.slice(folder.length + 1)}；当前各通道按未配置显示，请重新配置。`,
      );
      assert.ok(overview.channels.every(({ configured }) => !configured));
      assert.deepEqual(fs.readFileSync(home.path(copy)), damaged);
      assert.equal(home.mode(copy), 0o600);
      assert.equal(await app.quit(), 0);

      const next = new Harness(scope, { home });
      assert.equal((await next.call("get_remote_overview")).config_notice, null);
      assert.deepEqual(aside(), [copy]);
      assert.equal(await next.quit(), 0);
    }
  },
);

scopedTest(
  "settings that cannot be read are kept aside before they are replaced",
  async (scope) => {
    const home = new Home(scope);
    const damaged = '{"wechat":{"bot_token":"the only copy"';
    home.write(REMOTE_SETTINGS, damaged);
    await new Harness(scope, { home }).call("get_remote_overview");
    const [name] = Object.entries(home.files(dirname(REMOTE_SETTINGS))).find(
      ([, text]) => text === damaged,
    );
    assert.notEqual(name, REMOTE_SETTINGS);
    assert.equal(home.mode(name), 0o600);
  },
);

scopedTest(
  "a save that fails is told, stops the channel all the same, and keeps no new secret",
  async (scope) => {
    const desk = await Desk.open(scope, { qq: Qq });
    const { app, qq } = desk;
    desk.blockRemoteSettings();
    assert.match(
      await app.refusal("stop_remote_channel", { channel: "qq" }),
      /^原子保存远程通道配置失败/,
    );
    await waitFor("the end of the connection", () => !qq.isListening);

    const before = await desk.status("qq");
    qq.appId = "another-app-id";
    const credentials = { appId: qq.appId, appSecret: qq.appSecret };
    assert.match(await app.refusal("save_qq_remote_credentials", credentials), /^原子保存/);
    assert.deepEqual(await desk.status("qq"), before);
  },
);
