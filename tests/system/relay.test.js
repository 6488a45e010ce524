import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import {
  answer,
  codingModel,
  DEFAULT_REPLY,
  manifestEntry,
  plainModel,
  RELAY_KEY,
  shellCall,
  stall,
  startRelay,
} from "../standins/relay.js";
import { runCodex } from "./support/codex.js";
import { writeFaultyProgram } from "./support/cuts.js";
import { Harness } from "./support/harness.js";
import { Home, SETTINGS } from "./support/home.js";
import { modeOfPersonalHome, writePersonalHome } from "./support/home_cuts.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

const RELAY_HOME = ".codex-morvent";
const MODEL = "gpt-standin";
// What a copy is told while another changes a Codex home for longer than it waits.
const BUSY = "另一个 Orvana 正在修改 Codex 配置，请稍后重试";
// A key verified while the other copy changed the home is not written over what that copy wrote.
const OVERTAKEN = "操作期间 CODEX_HOME、凭证或模型目录已改变；旧结果未覆盖当前配置，请重试。";
const LOGIN = {
  ".codex/config.toml": '# 我的配置\nmodel = "gpt-5"  # the usual\n\n[tui]\nnotifications = true\n',
  ".codex/auth.json": '{\n  "tokens": { "access_token": "personal-token" }\n}\n',
};

async function start(scope, { home, ...options } = {}) {
  const relay = scope.own(await startRelay(options));
  const restart = (home) => new Harness(scope, { home, product: { relay_url: relay.url } });
  return { relay, app: restart(home), restart };
}

const bindKey = (app, args) =>
  app.call("verify_and_save_relay_key", { apiKey: RELAY_KEY, preferredModel: MODEL, ...args });

function homeWithLogin(scope) {
  const home = new Home(scope);
  for (const [name, text] of Object.entries(LOGIN)) home.write(name, text, 0o600);
  return home;
}

const loginFiles = (home) => Object.fromEntries(Object.keys(LOGIN).map((n) => [n, home.read(n)]));

async function codexModels(scope, home, codexHome = RELAY_HOME) {
  const { models } = JSON.parse(await runCodex(scope, home, codexHome, ["debug", "models"]));
  return models;
}

async function expectTurnWithShell(scope, relay, home) {
  relay.script.push(shellCall("echo $((6 * 7))-answer"));
  // Codex's own sandbox cannot start in every container, and is not what is tested.
  const args = ["exec", "--skip-git-repo-check", "--sandbox", "danger-full-access", "go"];
  const output = await runCodex(scope, home, RELAY_HOME, args);
  assert.equal(output.trim(), DEFAULT_REPLY);
  const { headers, body } = relay.requests.at(-1);
  assert.equal(headers.authorization, `Bearer ${RELAY_KEY}`);
  assert.match(body.input.at(-1).output, /42-answer/);
}

// Keeps the next request for the model list waiting; the result lets it be answered.
async function holdModelList(relay, startCall) {
  let release;
  relay.routes.models = (...exchange) => {
    release = () => answer(200, { data: [plainModel("late")] })(...exchange);
    delete relay.routes.models;
  };
  const reply = startCall();
  await waitFor("the request", () => release);
  return () => {
    release();
    return reply;
  };
}

scopedTest("a verified key gives the real Codex the relay's models and a shell", async (scope) => {
  const { relay, app, restart } = await start(scope, {
    home: homeWithLogin(scope),
    models: [codingModel(MODEL), '通义 "plain"', plainModel("hinted")],
    manifest: [
      manifestEntry("hinted", {
        shell_type: "powershell",
        apply_patch_tool_type: "function",
        web_search_tool_type: "video",
        truncation_policy: { mode: "lines", limit: 2 ** 63 },
      }),
    ],
  });
  const { home } = app;
  const reply = await bindKey(app, { apiKey: ` ${RELAY_KEY}\n` });
  const { launcher, codex_config } = reply.dashboard;
  assert.equal(reply.verification.masked_key, "sk-...6789");
  assert.deepEqual(launcher.available_models, [MODEL, '通义 "plain"', "hinted"]);
  assert.deepEqual(launcher.remote_reasoning_efforts, ["low", "medium", "high"]);
  assert.equal(launcher.model_directory.status, "current");
  assert.equal(codex_config.active_mode, "relay");
  assert.equal(codex_config.active_base_url, "官方直连专线");

  assert.ok(!JSON.stringify(reply).includes(RELAY_KEY));
  for (const [name, text] of Object.entries(home.files())) {
    if (text.includes(RELAY_KEY))
      assert.ok(name.endsWith("auth.json") && home.mode(name) === 0o600);
  }
  assert.deepEqual(home.files(".codex"), LOGIN);

  assert.deepEqual(
    (await codexModels(scope, home)).map(({ slug, shell_type }) => [slug, shell_type]),
    [
      [MODEL, "unified_exec"],
      ['通义 "plain"', "disabled"],
      ["hinted", "unified_exec"],
    ],
  );
  await expectTurnWithShell(scope, relay, home);

  // Days later the evidence has aged, and a sync must not cost the model its shell.
  await app.quit();
  const earlier = (key, value) => (/(observed|updated)_at$/.test(key) ? value - 3 * 86400 : value);
  home.write(SETTINGS, JSON.stringify(JSON.parse(home.read(SETTINGS), earlier)));
  const later = await restart(home).call("sync_codex_relay_config");
  assert.equal(later.launcher.model_directory.status, "expired");
  await expectTurnWithShell(scope, relay, home);
});

scopedTest("a personal home goes to the relay and back byte for byte", async (scope) => {
  const { relay, app } = await start(scope, { home: homeWithLogin(scope) });
  const { home } = app;
  await app.call("set_companion_options", { customCodexHome: home.path(".codex") });

  const expectRestored = async () => {
    const { launcher } = await app.call("switch_to_official_mode");
    assert.equal(launcher.provider_mode, "official");
    assert.deepEqual(loginFiles(home), LOGIN);
    assert.equal(home.read(".codex/codex-relay-models.json"), null);
    for (const name of Object.keys(LOGIN)) assert.equal(home.mode(name), 0o600);
  };
  await bindKey(app);
  assert.equal((await codexModels(scope, home, ".codex"))[0].slug, MODEL);
  assert.ok(!home.read(".codex/auth.json").includes("personal-token"));
  await expectRestored();

  // In official mode, neither a key nor a choice of model touches the login.
  await bindKey(app);
  const kept = await app.call("sync_codex_relay_config", { preserveMode: true });
  assert.equal(kept.launcher.provider_mode, "official");
  assert.deepEqual(loginFiles(home), LOGIN);

  const { launcher, codex_config } = await app.call("sync_codex_relay_config");
  assert.deepEqual([launcher.provider_mode, codex_config.active_mode], ["relay", "relay"]);
  const written = home.read(".codex/config.toml");
  home.write(".codex/config.toml", `${written}\n[unfinished`);
  const edited = "检测到切换后配置已被手动修改，已停止恢复以避免静默覆盖";
  assert.equal(await app.refusal("switch_to_official_mode"), edited);
  relay.key = "sk-another-key";
  await bindKey(app, { apiKey: relay.key, preferredModel: "unlisted" });
  assert.equal(await app.refusal("switch_to_official_mode"), edited);
  assert.equal((await app.call("get_launcher_state")).provider_mode, "relay");
  home.write(".codex/config.toml", written);
  await expectRestored();
});

scopedTest("two copies that change one home at once take turns", async (scope) => {
  const relay = scope.own(await startRelay());
  const product = { relay_url: relay.url };
  const home = new Home(scope);
  writePersonalHome(home);
  // The first copy holds the home a while at each of its renames.
  const slow = writeFaultyProgram(home, "slow-harness", {
    kind: "rename",
    fault: "delay_exit=100000",
    when: "1+",
  });
  const copies = [
    new Harness(scope, { home, product, program: slow }),
    new Harness(scope, { home, product }),
  ];
  for (const copy of copies) await copy.call("get_launcher_state");
  const commands = {
    switch: ["verify_and_save_relay_key", { apiKey: RELAY_KEY, preferredModel: MODEL }],
    restore: ["switch_to_official_mode", {}],
  };
  for (const round of ["switch switch", "restore restore", "switch restore", "restore switch"]) {
    const names = round.split(" ");
    const replies = await Promise.all(names.map((name, i) => copies[i].send(...commands[name])));
    for (const reply of replies) {
      assert.ok("ok" in reply || [BUSY, OVERTAKEN].includes(reply.error), reply.error);
    }
    modeOfPersonalHome(home, round);
  }
  for (const copy of copies) assert.equal(await copy.quit(), 0);
});

scopedTest("a key waits for a usable model, and a sync keeps the user's edits", async (scope) => {
  const noResponses = codingModel("chat-only", { protocols: { responses: false } });
  const { app } = await start(scope, { models: [codingModel(MODEL), "second", noResponses] });
  const { home } = app;
  const sync = (preferredModel) => app.refusal("sync_codex_relay_config", { preferredModel });
  const config = `${RELAY_HOME}/config.toml`;
  assert.equal(await sync(MODEL), "请先验证并绑定当前配置目录的中转 API Key");

  for (const preferredModel of [null, "unlisted", "chat-only"]) {
    const { launcher, codex_config } = (await bindKey(app, { preferredModel })).dashboard;
    assert.equal(launcher.preferred_model, preferredModel);
    assert.ok(codex_config.has_relay_key_snapshot && !codex_config.config_exists);
  }
  assert.equal(await sync(" "), "没有已选模型，请刷新目录后选择；不会自动换模型或账号。");
  assert.match(await sync("unlisted"), /^所选模型 `unlisted` 不在当前密钥模型目录中/);
  assert.match(await sync(null), /^模型 `chat-only` 的当前线路不支持 Responses/);
  assert.equal(await sync(MODEL), undefined);

  home.write(config, `${home.read(config)}\n[projects."/项目"]\ntrust_level = "trusted"\n`);
  await app.call("switch_to_official_mode");
  const { launcher, codex_config } = await app.call("sync_codex_relay_config", {
    preferredModel: "second",
    preserveMode: true,
  });
  assert.deepEqual([launcher.provider_mode, codex_config.active_model], ["official", "second"]);
  assert.match(home.read(config), /\/项目.*\ntrust_level = "trusted"/);
  assert.equal((await codexModels(scope, home)).length, 3);
});

scopedTest("any bad key or answer gets its message and changes no file", async (scope) => {
  const { relay, app } = await start(scope);
  const elsewhere = scope.own(await startRelay());
  await bindKey(app);
  const before = app.home.files();
  const verify = (args) => app.refusal("verify_and_save_relay_key", { apiKey: RELAY_KEY, ...args });

  const requestsSoFar = relay.requests.length;
  assert.equal(await verify({ apiKey: " " }), "请输入访问密钥");
  assert.equal(
    await verify({ apiKey: `${RELAY_KEY}\r\nX-Injected: 1` }),
    "访问密钥格式无效（需以 sk- 开头）",
  );
  assert.match(await verify({ relayBaseUrl: elsewhere.url }), /^当前启动器已锁定官方直连专线/);
  assert.equal(relay.requests.length, requestsSoFar);
  assert.equal(await verify({ apiKey: "sk-wrong-key" }), "密钥无效、已过期或无权访问当前中转网关");

  const invalidList = "中转网关返回的模型列表格式无效";
  const cases = [
    [answer(429), "中转网关请求过于频繁（429），请稍后重试"],
    [answer(500, RELAY_KEY), "中转网关校验失败（HTTP 500）"],
    [answer(307, "", { location: `${elsewhere.url}/models` }), "中转网关校验失败（HTTP 307）"],
    [(_, response) => response.destroy(), "中转网关暂不可达，请检查中转地址或网络连接"],
    [answer(200, "<html>"), invalidList],
    [answer(200, { data: "none" }), invalidList],
    [answer(200, "[".repeat(100_000) + "]".repeat(100_000)), invalidList],
    [answer(200, [{ id: MODEL, name: `for ${RELAY_KEY}` }]), invalidList],
    [
      answer(
        200,
        Array.from({ length: 9000 }, (_, i) => `m${i}`),
      ),
      invalidList,
    ],
    [answer(200, `[${" ".repeat(20 << 20)}]`), invalidList],
  ];
  for (const [route, message] of cases) {
    relay.routes.models = route;
    assert.equal(await verify(), message);
  }
  assert.deepEqual(elsewhere.requests, []);
  assert.deepEqual(app.home.files(), before);
});

scopedTest(
  "the directory follows the relay, and belongs to the key that read it",
  async (scope) => {
    const { relay, app } = await start(scope);
    const refresh = async () => {
      const { launcher } = await app.call("refresh_model_directory");
      const { status, last_error } = launcher.model_directory;
      return [status, launcher.available_models, last_error];
    };
    await refresh();
    assert.equal(
      JSON.parse(app.home.read(SETTINGS)).model_directory_error,
      "请先验证并绑定当前配置目录的中转 API Key。",
    );

    await bindKey(app);
    relay.models = ["newer"];
    relay.routes.manifest = answer(500);
    assert.deepEqual(await refresh(), ["current", ["newer"], null]);
    relay.routes.manifest = answer(200, {
      models: [manifestEntry("newer", { display_name: RELAY_KEY })],
    });
    assert.deepEqual(await refresh(), ["current", ["newer"], null]);
    assert.ok(!app.home.read(SETTINGS).includes(RELAY_KEY));
    relay.key = "sk-rotated-key";
    assert.deepEqual(await refresh(), [
      "stale",
      ["newer"],
      "密钥无效、已过期或无权访问当前中转网关",
    ]);

    const snapshot = `${RELAY_HOME}/.orvana-backups/relay-snapshot/auth.json`;
    app.home.write(snapshot, JSON.stringify({ OPENAI_API_KEY: relay.key }));
    const { available_models, preferred_model } = await app.call("get_launcher_state");
    assert.deepEqual([available_models, preferred_model], [[], MODEL]);
    assert.deepEqual(await refresh(), ["current", ["newer"], null]);
  },
);

scopedTest("the user's own API key is never sent to the relay", async (scope) => {
  const { relay, app } = await start(scope);
  app.home.write(".codex/auth.json", '{"OPENAI_API_KEY": "sk-personal-key"}', 0o600);
  await app.call("set_companion_options", { customCodexHome: app.home.path(".codex") });
  await app.call("refresh_model_directory");
  await app.call("switch_to_official_mode");
  await app.call("refresh_model_directory");
  assert.deepEqual(relay.requests, []);
});

scopedTest("a home that is on the relay already needs no bound key to refresh", async (scope) => {
  const { app } = await start(scope);
  app.home.write("old/auth.json", JSON.stringify({ OPENAI_API_KEY: RELAY_KEY }), 0o600);
  app.home.write("old/config.toml", 'model_provider = "codex_relay"');
  await app.call("set_companion_options", { customCodexHome: app.home.path("old") });
  assert.deepEqual((await app.call("refresh_model_directory")).launcher.available_models, [MODEL]);
});

scopedTest("a slow answer does not overwrite what changed while it was awaited", async (scope) => {
  const { relay, app } = await start(scope);
  await bindKey(app);
  const races = [
    ["refresh_model_directory", () => app.call("refresh_model_directory")],
    [
      "verify_and_save_relay_key",
      () => app.call("set_companion_options", { customCodexHome: app.home.path("other") }),
    ],
  ];
  for (const [command, overtake] of races) {
    const finish = await holdModelList(relay, () => app.refusal(command, { apiKey: RELAY_KEY }));
    await overtake();
    const before = app.home.files();
    assert.equal(
      await finish(),
      "操作期间 CODEX_HOME、凭证或模型目录已改变；旧结果未覆盖当前配置，请重试。",
    );
    assert.deepEqual(app.home.files(), before);
  }
});

scopedTest("quitting while the relay is silent stores nothing", async (scope) => {
  const { relay, app } = await start(scope);
  await bindKey(app);
  const before = app.home.files();
  relay.routes.models = stall;
  relay.requests.length = 0;
  const reply = app.refusal("refresh_model_directory");
  await waitFor("the request", () => relay.requests.length);
  assert.equal(await app.quit(), 0);
  assert.equal(await reply, "the harness has exited");
  assert.deepEqual(app.home.files(), before);
});

scopedTest("a refusal of any argument of a settings command changes nothing", async (scope) => {
  const { app, relay } = await start(scope);
  const { home } = app;
  await bindKey(app);
  await app.call("set_custom_endpoint", { url: "https://line.example.com" });
  const state = async () => ({
    dashboard: await app.call("get_companion_dashboard"),
    settings: home.read(SETTINGS),
    codex: home.files(RELAY_HOME),
  });
  const before = await state();

  const elsewhere = home.path("elsewhere");
  const other = "https://elsewhere.invalid/v1";
  const locked = "当前启动器已锁定官方直连专线，禁止修改中转网关";
  const relative = "自定义 CODEX_HOME 必须为绝对路径";
  // Each command with arguments that would all change something.
  const changes = {
    set_companion_options: {
      directConnection: false,
      autoChineseLocale: false,
      customCodexAppPath: "/opt/Codex.app",
      customCodexHome: elsewhere,
      mirrorManifestUrl: "https://mirror.example.com",
      relayBaseUrl: relay.url,
    },
    set_no_proxy: { enabled: false },
    set_onboarding_dismissed: { dismissed: true },
    switch_endpoint: { id: "official-direct-main" },
    set_custom_endpoint: { url: "https://other.example.com" },
    sync_codex_relay_config: {
      relayBaseUrl: relay.url,
      preferredModel: MODEL,
      customCodexHome: home.path(RELAY_HOME),
      preserveMode: false,
    },
    verify_and_save_relay_key: { relayBaseUrl: relay.url, apiKey: RELAY_KEY, preferredModel: "m" },
  };
  const refused = [
    ["set_companion_options", { relayBaseUrl: other }, locked],
    ["set_companion_options", { customCodexHome: "codex" }, relative],
    [
      "set_companion_options",
      { mirrorManifestUrl: "not a url" },
      "节点地址格式无效，请输入完整 URL",
    ],
    ["switch_endpoint", { id: "custom-Private" }, "指定的线路节点不存在"],
    [
      "set_custom_endpoint",
      { url: "ftp://line.example.com" },
      "仅支持 http:// 或 https:// 协议地址",
    ],
    ["sync_codex_relay_config", { relayBaseUrl: other }, locked],
    ["sync_codex_relay_config", { customCodexHome: "codex" }, relative],
    [
      "sync_codex_relay_config",
      { customCodexHome: elsewhere },
      "请先验证并绑定当前配置目录的中转 API Key",
    ],
    ["sync_codex_relay_config", { preferredModel: "gpt-unknown" }, /^所选模型 `gpt-unknown` 不在/],
    ["verify_and_save_relay_key", { relayBaseUrl: other }, locked],
    [
      "verify_and_save_relay_key",
      { apiKey: "sk-wrong-0123456789" },
      "密钥无效、已过期或无权访问当前中转网关",
    ],
  ];
  // And every argument of the wrong type.
  for (const [command, args] of Object.entries(changes)) {
    for (const [key, value] of Object.entries(args)) {
      const wrong = typeof value === "boolean" ? "yes" : [value];
      const expected = typeof value === "boolean" ? "a boolean" : "a string";
      const message = `invalid args \`${key}\` for command \`${command}\`: invalid type: `;
      refused.push([command, { [key]: wrong }, new RegExp(`^${message}.*, expected ${expected}$`)]);
    }
  }

  for (const [command, refusal, message] of refused) {
    const args = { ...changes[command], ...refusal };
    const answer = await app.refusal(command, args);
    assert.ok(answer?.match(message), `${command} ${JSON.stringify(refusal)}: ${answer}`);
    assert.deepEqual(await state(), before, `${command} ${JSON.stringify(refusal)}`);
    await app.call("set_onboarding_dismissed", { dismissed: false });
    assert.equal(home.read(SETTINGS), before.settings, `${command} ${JSON.stringify(refusal)}`);
  }
});

scopedTest("a settings save that fails after the home has changed says so", async (scope) => {
  const { app } = await start(scope);
  const { home } = app;
  await bindKey(app);
  rmSync(home.path(SETTINGS));
  mkdirSync(home.path(SETTINGS));
  const switched = /^Codex 配置已切换，但启动器设置保存失败：无法读取原设置，未覆盖文件：/;
  assert.match(await app.refusal("sync_codex_relay_config", {}), switched);
  assert.match(home.read(`${RELAY_HOME}/config.toml`), /codex_relay/);
  assert.match(await app.refusal("verify_and_save_relay_key", { apiKey: RELAY_KEY }), switched);
  // The relay home keeps its files in official mode: only the setting was to change.
  const before = home.files(RELAY_HOME);
  assert.match(await app.refusal("switch_to_official_mode"), /^无法读取原设置，未覆盖文件：/);
  assert.deepEqual(home.files(RELAY_HOME), before);

  rmSync(home.path(SETTINGS), { recursive: true });
  await app.call("set_companion_options", { customCodexHome: home.path(".codex") });
  await bindKey(app);
  rmSync(home.path(SETTINGS));
  mkdirSync(home.path(SETTINGS));
  assert.match(await app.refusal("switch_to_official_mode"), switched);
  assert.doesNotMatch(home.read(".codex/config.toml") ?? "", /codex_relay/);

  rmSync(home.path(SETTINGS), { recursive: true });
  assert.equal((await app.call("switch_to_official_mode")).launcher.provider_mode, "official");
});
