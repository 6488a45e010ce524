// What the program keeps on the disk: private whatever the umask, and, when the disk cannot promise
// that a save will last, the same in the file, in memory and in the answer.

import assert from "node:assert/strict";
import * as fs from "node:fs";
import { join } from "node:path";
import { codexImage } from "../standins/codex_app.js";
import { RELAY_KEY, startRelay } from "../standins/relay.js";
import { writeFaultyProgram } from "./support/cuts.js";
import { Harness } from "./support/harness.js";
import { CACHE_DIR, CONFIG_DIR, Home, SETTINGS } from "./support/home.js";
import { standInForMac } from "./support/mac.js";
import { scopedTest } from "./support/scope.js";

const MODEL = "gpt-standin";

// Every directory and file below a folder of the home, with its mode.
function modes(home, directory, found = {}) {
  found[directory] = home.mode(directory);
  for (const entry of fs.readdirSync(home.path(directory), { withFileTypes: true })) {
    const name = join(directory, entry.name);
    if (entry.isDirectory()) modes(home, name, found);
    else found[name] = home.mode(name);
  }
  return found;
}

scopedTest(
  "under umask 000 the settings and the Codex bookkeeping are the user's alone",
  async (scope) => {
    const relay = scope.own(await startRelay());
    const home = new Home(scope);
    home.write(".codex/config.toml", 'model = "gpt-5"\n', 0o600);
    home.write(".codex/auth.json", '{"tokens":{"access_token":"personal-token"}}\n', 0o600);
    const umask = process.umask(0);
    let app;
    try {
      app = new Harness(scope, { home, product: { relay_url: relay.url } });
    } finally {
      process.umask(umask);
    }
    // The dedicated relay home, then the personal one and its way back.
    await app.call("verify_and_save_relay_key", { apiKey: RELAY_KEY, preferredModel: MODEL });
    await app.call("set_companion_options", { customCodexHome: home.path(".codex") });
    await app.call("verify_and_save_relay_key", { apiKey: RELAY_KEY, preferredModel: MODEL });
    await app.call("switch_to_official_mode", {});
    await app.call("update_remote_settings", { defaultCwd: home.root });
    assert.equal(await app.quit(), 0);

    // Among them the model catalog, whose instructions Codex follows.
    const managed = ["config.toml", "auth.json", "codex-relay-models.json"];
    const kept = {
      ...Object.fromEntries(
        managed.map((name) => [`.codex-morvent/${name}`, home.mode(`.codex-morvent/${name}`)]),
      ),
      ...modes(home, CONFIG_DIR),
      ...modes(home, ".codex-morvent/.orvana-backups"),
      ...modes(home, ".codex/.orvana-backups"),
    };
    assert.ok(Object.keys(kept).some((name) => name.endsWith("relay-snapshot/auth.json")));
    assert.ok(Object.keys(kept).some((name) => name.includes("official-snapshot")));
    const wide = Object.entries(kept).filter(([name, mode]) => {
      const isDirectory = fs.statSync(home.path(name)).isDirectory();
      return mode !== (isDirectory ? 0o700 : 0o600);
    });
    assert.deepEqual(wide, []);
    assert.equal(home.mode(".codex-morvent"), 0o700);

    // A file that the user has kept narrower than new ones stays so.
    fs.chmodSync(home.path(SETTINGS), 0o400);
    const again = new Harness(scope, { home, product: { relay_url: relay.url } });
    await again.call("set_no_proxy", { enabled: true });
    assert.equal(home.mode(SETTINGS), 0o600);
    assert.equal(await again.quit(), 0);
  },
);

scopedTest(
  "under umask 000 the download cache and the notes of installs are private",
  async (scope) => {
    const home = new Home(scope);
    const { mirror, product } = await standInForMac(scope, home);
    const umask = process.umask(0);
    let app;
    try {
      app = new Harness(scope, { home, product });
    } finally {
      process.umask(umask);
    }
    const asset = mirror.publish("26.2.0", codexImage({ version: "26.2.0" }));
    const sha256 = ` SHA256:${asset.sha256.toUpperCase()}\n`;
    assert.equal((await app.call("install_codex_release", { ...asset, sha256 })).completed, true);
    assert.equal(await app.quit(), 0);
    // A note names a folder that the next start removes, and what it moves back into place.
    assert.deepEqual(modes(home, CACHE_DIR), {
      [CACHE_DIR]: 0o700,
      [`${CACHE_DIR}/orvana-cache`]: 0o700,
      [`${CACHE_DIR}/workspaces`]: 0o700,
    });
  },
);

scopedTest(
  "a switch whose settings folder cannot be flushed says so, and what it saved stays saved",
  async (scope) => {
    const relay = scope.own(await startRelay());
    const home = new Home(scope);
    fs.mkdirSync(home.path(CONFIG_DIR), { recursive: true });
    // The second flush of the folder is the settings file's own; the first is its backup's.
    const program = writeFaultyProgram(home, "failing-flush", {
      kind: "fsync",
      fault: "error=EIO",
      when: 2,
      path: home.path(CONFIG_DIR),
    });
    const app = new Harness(scope, { home, product: { relay_url: relay.url }, program });
    const refusal = await app.refusal("verify_and_save_relay_key", {
      apiKey: RELAY_KEY,
      preferredModel: MODEL,
    });
    assert.match(
      refusal,
      /^Codex 配置已切换，启动器设置已保存，但未能确认已写入磁盘，断电后可能恢复为旧设置：同步目录失败 \(.*\): 磁盘读写错误（Input\/output error）$/,
    );
    const saved = () => JSON.parse(home.read(SETTINGS));
    assert.equal(saved().masked_api_key, "sk-...6789");
    const dashboard = await app.call("get_companion_dashboard");
    assert.equal(dashboard.launcher.masked_api_key, "sk-...6789");

    // strace counts each thread apart, and this save runs on another one: its own second flush
    // fails too, and the one after is clean. Neither writes the old record back.
    assert.match(
      await app.refusal("set_no_proxy", { enabled: true }),
      /^启动器设置已保存，但未能确认/,
    );
    await app.call("set_onboarding_dismissed", { dismissed: true });
    assert.deepEqual(
      [
        saved().masked_api_key,
        saved().no_proxy,
        saved().onboarding_dismissed,
        saved().provider_mode,
      ],
      ["sk-...6789", true, true, "relay"],
    );
    assert.equal(await app.quit(), 0);
  },
);

scopedTest(
  "a switch that fails after the home has changed says so, and stores the key it bound",
  async (scope, t) => {
    const relay = scope.own(await startRelay());
    const home = new Home(scope);
    const program = writeFaultyProgram(home, "failing-rename", {
      kind: "rename",
      fault: "error=EIO",
      when: "$FAIL_AT",
    });
    let changed = 0;
    for (let number = 1; ; number++) {
      for (const name of [".codex-morvent", CONFIG_DIR]) {
        fs.rmSync(home.path(name), { recursive: true, force: true });
      }
      const app = new Harness(scope, {
        home,
        product: { relay_url: relay.url },
        program,
        env: { FAIL_AT: String(number) },
      });
      const reply = await app.send("verify_and_save_relay_key", {
        apiKey: RELAY_KEY,
        preferredModel: MODEL,
      });
      assert.equal(await app.quit(), 0);
      if ("ok" in reply) break;
      const when = `rename ${number}: ${reply.error}`;
      const switched = (home.read(".codex-morvent/config.toml") ?? "").includes("codex_relay");
      assert.equal(/^(Codex )?配置已切换/.test(reply.error), switched, when);
      if (!switched || reply.error.includes("启动器设置保存失败")) continue;
      changed++;
      assert.equal(JSON.parse(home.read(SETTINGS)).masked_api_key, "sk-...6789", when);
    }
    t.diagnostic(`failures after the home had changed: ${changed}`);
    assert.ok(changed > 0);
  },
);

scopedTest(
  "a way back that fails after the home has changed says so, and stores the mode it left",
  async (scope, t) => {
    const relay = scope.own(await startRelay());
    let changed = 0;
    // strace counts the calls of each thread apart, so a failure may fall where it does no harm:
    // only three such in a row end the loop.
    for (let number = 1, harmless = 0; harmless < 3; number++) {
      const home = new Home(scope);
      home.write(".codex/config.toml", 'model = "gpt-5"\n', 0o600);
      home.write(".codex/auth.json", '{"tokens":{"access_token":"personal-token"}}\n', 0o600);
      const setup = new Harness(scope, { home, product: { relay_url: relay.url } });
      await setup.call("set_companion_options", { customCodexHome: home.path(".codex") });
      await setup.call("verify_and_save_relay_key", { apiKey: RELAY_KEY, preferredModel: MODEL });
      assert.equal(await setup.quit(), 0);
      const program = writeFaultyProgram(home, "failing-unlink", {
        kind: "unlink",
        fault: "error=EIO",
        when: number,
      });
      const app = new Harness(scope, { home, product: { relay_url: relay.url }, program });
      const reply = await app.send("switch_to_official_mode", {});
      assert.equal(await app.quit(), 0);
      harmless = "ok" in reply ? harmless + 1 : 0;
      if ("ok" in reply) continue;
      const when = `unlink ${number}: ${reply.error}`;
      const left = !(home.read(".codex/config.toml") ?? "").includes("codex_relay");
      assert.equal(/^(Codex )?配置已切换/.test(reply.error), left, when);
      if (!left || reply.error.includes("启动器设置保存失败")) continue;
      changed++;
      assert.equal(JSON.parse(home.read(SETTINGS)).provider_mode, "official", when);
    }
    t.diagnostic(`failures after the home had changed: ${changed}`);
    assert.ok(changed > 0);
  },
);
