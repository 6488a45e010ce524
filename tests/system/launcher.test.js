import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import * as fs from "node:fs";
import { existsSync, mkdirSync, rmSync } from "node:fs";
import { skillText } from "../standins/skill_platforms.js";
import { zip } from "../standins/zip.js";
import { builtVersion, Harness } from "./support/harness.js";
import { CONFIG_DIR, Home, SETTINGS } from "./support/home.js";
import { scopedTest } from "./support/scope.js";

scopedTest("a first start answers with the defaults and writes nothing", async (scope) => {
  const app = new Harness(scope, { product: { support_email: "help@example.com" } });
  const official = "官方直连专线";
  const expected = {
    endpoints: [
      {
        id: "official-direct-main",
        name: official,
        masked_host: official,
        url: official,
        is_custom: false,
      },
    ],
    selected_endpoint_id: null,
    active_endpoint_id: null,
    custom_endpoint_url: null,
    no_proxy: true,
    manifest_url: null,
    relay_base_url: "官方直连专线（已锁定）",
    relay_locked: true,
    mirror_manifest_url: "https://mirror.orvana.invalid/latest/manifest",
    custom_codex_app_path: null,
    custom_codex_home: null,
    preferred_model: null,
    direct_connection: true,
    auto_chinese_locale: true,
    provider_mode: "relay",
    masked_api_key: null,
    available_models: [],
    model_directory: {
      models: [],
      refreshed_at: null,
      status: "unknown",
      last_error: null,
    },
    remote_reasoning_efforts: [],
    onboarding_dismissed: false,
    brand_name: "Orvana",
    app_version: builtVersion(),
    support_email: "help@example.com",
    applications_dir: "/Applications",
    launcher_updates_enabled: false,
    config_notice: null,
  };
  // As text, for the order of the keys.
  assert.equal(JSON.stringify(await app.call("get_launcher_state")), JSON.stringify(expected));
  const { codex_config } = await app.call("get_companion_dashboard");
  assert.equal(codex_config.codex_home, app.home.path(".codex-morvent"));
  assert.equal(await app.quit(), 0);
  assert.deepEqual(Object.keys(app.home.files()), ["product.json"]);
});

scopedTest("settings survive a restart, and a damaged file", async (scope) => {
  const home = new Home(scope);
  home.write(SETTINGS, '{"relay_base_url": "https://elsewhere.invalid/v1"}');
  const first = new Harness(scope, { home });
  await first.call("set_custom_endpoint", { url: " HTTPS://Line.Example.com:443/ " });
  await first.call("set_companion_options", {
    directConnection: false,
    autoChineseLocale: null,
    customCodexAppPath: " /opt/Codex.app ",
    customCodexHome: ` ${home.path("家")} `,
    mirrorManifestUrl: "https://mirror.example.com",
    relayBaseUrl: "HTTPS://RELAY.ORVANA.INVALID",
  });
  const { launcher: saved } = await first.call("set_onboarding_dismissed", { dismissed: true });
  assert.equal(saved.endpoints[0].masked_host, "l***e.e***e.com");
  assert.equal(saved.selected_endpoint_id, "custom-private");
  assert.equal(saved.custom_codex_app_path, "/opt/Codex.app");
  assert.equal(saved.mirror_manifest_url, "https://mirror.example.com/latest/manifest");
  assert.equal(JSON.parse(home.read(SETTINGS)).relay_base_url, "https://relay.orvana.invalid/v1");
  assert.equal(await first.quit("SIGTERM"), 0);

  const second = new Harness(scope, { home });
  assert.deepEqual(await second.call("get_launcher_state"), saved);
  await second.quit();

  home.write(SETTINGS, '{"no_proxy": tru');
  const recovered = await new Harness(scope, { home }).call("get_launcher_state");
  assert.match(recovered.config_notice, /^启动器设置损坏或丢失，已从备份恢复。/);
  assert.equal(recovered.custom_codex_home, home.path("家"));
});

scopedTest("a change that cannot be saved is reported, and saved with the next", async (scope) => {
  const app = new Harness(scope);
  await app.call("get_launcher_state");
  mkdirSync(app.home.path(SETTINGS), { recursive: true });
  assert.match(
    await app.refusal("set_no_proxy", { enabled: false }),
    /^无法读取原设置，未覆盖文件：/,
  );
  rmSync(app.home.path(SETTINGS), { recursive: true });
  await app.call("switch_endpoint", { id: "official-direct-main" });
  assert.equal(JSON.parse(app.home.read(SETTINGS)).no_proxy, false);
});

scopedTest("clearing the custom endpoint unselects it, and no other line", async (scope) => {
  const app = new Harness(scope);
  const selection = async (command, args) => (await app.call(command, args)).selected_endpoint_id;
  await app.call("set_custom_endpoint", { url: "http://192.0.2.1" });
  assert.equal(await selection("set_custom_endpoint", { url: "  " }), null);
  await app.call("switch_endpoint", { id: "official-direct-main" });
  assert.equal(await selection("set_custom_endpoint", {}), "official-direct-main");
});

scopedTest("a call that is refused gets its message and changes nothing", async (scope) => {
  const app = new Harness(scope);
  const before = await app.call("get_companion_dashboard");
  const invalid = (key, command, why) =>
    `invalid args \`${key}\` for command \`${command}\`: ${why}`;
  const missing = invalid(
    "enabled",
    "set_no_proxy",
    "command set_no_proxy missing required key enabled",
  );
  const cases = [
    ["Set_no_proxy", { enabled: false }, "Command Set_no_proxy not found"],
    ["set_no_proxy", {}, missing],
    ["set_no_proxy", [false], missing],
    [
      "set_custom_endpoint",
      [],
      invalid("url", "set_custom_endpoint", "invalid type: sequence, expected a map"),
    ],
    [
      "set_no_proxy",
      { enabled: "true" },
      invalid("enabled", "set_no_proxy", 'invalid type: string "true", expected a boolean'),
    ],
    [
      "set_companion_options",
      { relayBaseUrl: 1, directConnection: false, customCodexHome: [] },
      invalid(
        "customCodexHome",
        "set_companion_options",
        "invalid type: sequence, expected a string",
      ),
    ],
    // What was sent is quoted no further than its start, however long it was.
    [
      "set_no_proxy",
      { enabled: "x".repeat(2 << 20) },
      invalid(
        "enabled",
        "set_no_proxy",
        `invalid type: string "${"x".repeat(199)}…, expected a boolean`,
      ),
    ],
    ...[
      ["set_companion_options", "customCodexHome"],
      ["sync_codex_relay_config", "customCodexHome"],
      ["set_companion_options", "customCodexAppPath"],
      ["update_remote_settings", "defaultCwd"],
    ].map(([command, key]) => [
      command,
      { [key]: "/srv/codex\0home" },
      invalid(key, command, "invalid value: a string holding a NUL character"),
    ]),
    [
      "verify_and_save_relay_key",
      { apiKey: null },
      invalid("apiKey", "verify_and_save_relay_key", "invalid type: null, expected a string"),
    ],
    [
      "set_companion_options",
      { directConnection: false, relayBaseUrl: "https://elsewhere.invalid/v1" },
      "当前启动器已锁定官方直连专线，禁止修改中转网关",
    ],
    [
      "set_companion_options",
      { directConnection: false, customCodexHome: "~/codex" },
      "自定义 CODEX_HOME 必须为绝对路径",
    ],
    ["sync_codex_relay_config", { customCodexHome: "codex" }, "自定义 CODEX_HOME 必须为绝对路径"],
    ["set_custom_endpoint", { url: "ftp://example.com" }, "仅支持 http:// 或 https:// 协议地址"],
    ["switch_endpoint", { id: "Official-direct-main" }, "指定的线路节点不存在"],
    ["navigate_to_endpoint", { id: "custom-private" }, "未找到目标线路节点"],
    ["open_external", { url: "--help" }, "外部链接格式无效"],
    ["open_external", { url: "file:///etc/passwd" }, "仅允许打开 http:// 或 https:// 外部链接"],
    ["plugin:opener|open_url", { url: "file:///bin/sh" }, "Not allowed to open url file:///bin/sh"],
    ["plugin:process|exit", {}, "Command plugin:process|exit not allowed by ACL"],
    ["plugin:tray|new", {}, "Command plugin:tray|new not found"],
  ];
  for (const [command, args, message] of cases) {
    assert.equal(await app.refusal(command, args), message);
  }
  const folder = await app.refusal("update_remote_settings", { defaultCwd: "/".repeat(2 << 20) });
  assert.equal(folder, `指定工作目录不存在：${"/".repeat(200)}…`);
  const variant = await app.refusal("search_skills", { query: "q", source: "y".repeat(2 << 20) });
  assert.match(variant, /^invalid args `source`.*: unknown variant `y{200}…`, expected /);
  assert.ok(variant.length < 400, variant.length);

  const deep = `{"id":1,"command":"set_no_proxy","args":${"[".repeat(100_000)}`;
  for (const line of ["", "nonsense", "[]", '{"command":7}', Buffer.from([0xff, 0]), deep]) {
    assert.match((await app.sendLine(line)).error, /^invalid call: /);
  }
  assert.match(
    (await app.sendLine('{"id":"raw","command":"set_no_proxy","bytes":[1]}', "raw")).error,
    /but the IPC call used a bytes payload$/,
  );

  assert.deepEqual(await app.call("get_companion_dashboard"), before);
  assert.equal(app.home.read(SETTINGS), null);
  assert.deepEqual(app.opened, []);
});

scopedTest("addresses and folders go to the opener, and events to the page", async (scope) => {
  const app = new Harness(scope);
  assert.equal(await app.call("open_external", { url: " HTTPS://例子.测试 " }), null);
  await app.call("open_key_console");
  await app.call("open_codex_home_dir");
  await app.call("plugin:opener|reveal_item_in_dir", { path: app.home.path("product.json") });
  assert.deepEqual(app.opened, [
    "https://xn--fsqu00a.xn--0zwm56d/",
    "https://relay.orvana.invalid/login",
    app.home.path(".codex-morvent"),
    app.home.root,
  ]);
  assert.equal(app.home.mode(".codex-morvent") & 0o700, 0o700);

  await app.call("plugin:event|emit_to", { target: "other", event: "lost" });
  await app.call("plugin:event|emit_to", { target: "main", event: "ping", payload: [1] });
  assert.deepEqual(app.events, [{ event: "ping", payload: [1] }]);
  assert.equal(await app.call("plugin:window|title"), "Orvana");
  assert.equal(await app.call("open_diagnostics"), null);
  assert.equal(
    await app.refusal("navigate_to_endpoint", { id: "official-direct-main" }),
    "主窗口不可用",
  );
});

scopedTest("self-update is on only with both a feed and a key", async (scope) => {
  const key = Buffer.alloc(42).toString("base64");
  const feed = { update_feed_url: "https://example.com/updates/orvana/latest.json" };
  const signer = { update_public_key: btoa(`untrusted comment: minisign public key\n${key}\n`) };
  const isEnabled = async (product) =>
    (await new Harness(scope, { product }).call("get_launcher_state")).launcher_updates_enabled;
  assert.equal(await isEnabled({ ...feed, update_public_key: null }), false);
  assert.equal(await isEnabled({ ...feed, ...signer }), true);
});

scopedTest("without a cache folder, the temporary directory serves", async (scope) => {
  const home = new Home(scope);
  home.write("tmp/.keep", "");
  // A user whom the account database does not know, and who has no home.
  const nobody = 4242;
  execFileSync("chown", ["-R", `${nobody}:${nobody}`, home.root]);
  const app = new Harness(scope, {
    home,
    env: { HOME: "nowhere", TMPDIR: home.path("tmp") },
    as: { uid: nobody, gid: nobody, cwd: home.root },
  });
  const skill = Buffer.from(zip({ "SKILL.md": skillText("demo") })).toString("base64");
  await app.call("prepare_local_skill", { fileName: "demo.zip", dataBase64: skill });
  assert.equal(fs.readdirSync(home.path("tmp/io.orvana.desktop/skill-market")).length, 1);
  await app.call("set_no_proxy", { enabled: false });
  assert.equal(JSON.parse(home.read("launcher-config.json")).no_proxy, false);
  assert.equal(await app.quit(), 0);
});

scopedTest(
  "a start removes the writers' leftovers of earlier runs, and nothing else",
  async (scope) => {
    const home = new Home(scope);
    const gone = spawnSync("true").pid;
    const left = (name, process = gone) => `${name}.tmp-${process}-1800000000-7`;
    const leftovers = [
      `${CONFIG_DIR}/${left(".launcher-config.json")}`,
      `${CONFIG_DIR}/${left(".remote-channels")}`,
      `.codex/${left(".auth.json")}`,
      `.codex/.orvana-remote/.orvana-backups/relay-snapshot/${left(".auth.json")}`,
      `.codex-morvent/.orvana-backups/${left(".active-state.json")}`,
      `.codex-morvent/.orvana-backups/recovery-1800000000-3/${left(".transaction.json")}`,
      `.codex-morvent/.orvana-backups/.snapshot-tmp-${gone}-4/auth.json`,
      `.codex-morvent/.orvana-backups/.recovery-tmp-${gone}-5/state-0.bin`,
      // A journal without its list has nothing to restore from.
      `.codex/.orvana-backups/recovery-1800000000-3/state-0.bin`,
      `家/${left(".config.toml")}`,
    ];
    const kept = [
      `${CONFIG_DIR}/${left(".launcher-config.json", process.pid)}`,
      `.codex/${left("auth.json")}`,
      `.codex/.auth.json.tmp-notes`,
      `.codex/.orvana-backups/recovery-1800000000-4/state-0.bin`,
      `.codex/.orvana-backups/recovery-1800000000-4/transaction.json`,
      `.codex/.orvana-backups/recovery-1800000000-5/notes.txt`,
      `.codex/.orvana-backups/.recovery-tmp-${process.pid}-6/state-0.bin`,
      `elsewhere/${left(".auth.json")}`,
    ];
    home.write(SETTINGS, JSON.stringify({ custom_codex_home: home.path("家") }));
    for (const name of [...leftovers, ...kept]) home.write(name, "sk-relay-secret", 0o600);
    const app = new Harness(scope, { home });
    await app.call("get_launcher_state");
    assert.deepEqual(
      leftovers.filter((name) => existsSync(home.path(name))),
      [],
    );
    assert.deepEqual(
      kept.filter((name) => !existsSync(home.path(name))),
      [],
    );
    assert.equal(await app.quit(), 0);
  },
);
