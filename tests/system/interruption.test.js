// A real kill -9 at each file operation of a switch of the personal home to the relay, and of its
// way back. No cut may leave a credential beside a provider that does not own it, or lose the
// login, and the next start leaves none of the program's temporary files behind.

import assert from "node:assert/strict";
import * as fs from "node:fs";
import { join } from "node:path";
import { RELAY_KEY, startRelay } from "../standins/relay.js";
import { Harness } from "./support/harness.js";
import { built, Home, SETTINGS } from "./support/home.js";
import { scopedTest } from "./support/scope.js";

const LOGIN = '{\n  "tokens": { "access_token": "personal-token" }\n}\n';
// The calls by which a writer changes what is on the disk.
const CUT_AT = "rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,fsync,fdatasync";

function everyFile(directory, found = []) {
  for (const entry of fs.readdirSync(directory, { withFileTypes: true })) {
    const path = join(directory, entry.name);
    found.push(path);
    if (entry.isDirectory()) everyFile(path, found);
  }
  return found;
}

function loginIsKept(home) {
  if (home.read(".codex/auth.json") === LOGIN) return true;
  return everyFile(home.path(".codex/.orvana-backups")).some(
    (path) => path.endsWith("/auth.json") && fs.readFileSync(path, "utf8") === LOGIN,
  );
}

function expectNoCredentialAstray(home, when) {
  const onRelay = (home.read(".codex/config.toml") ?? "").includes("codex_relay");
  const auth = home.read(".codex/auth.json") ?? "";
  assert.ok(!auth.includes(onRelay ? "personal-token" : RELAY_KEY), `${when}: ${auth}`);
}

scopedTest(
  "a kill at any file operation of a switch and its restore loses and leaks nothing",
  async (scope) => {
    const relay = scope.own(await startRelay());
    const product = { relay_url: relay.url };
    const home = new Home(scope);
    home.write(".codex/config.toml", '# 我的配置\nmodel = "gpt-5"\n', 0o600);
    home.write(".codex/auth.json", LOGIN, 0o600);
    home.write(SETTINGS, JSON.stringify({ custom_codex_home: home.path(".codex") }));
    home.write(
      "bin/cut-harness",
      // LeakSanitizer, in the sanitizers' builds, cannot work in a traced process.
      `#!/bin/sh\nexport ASAN_OPTIONS="\${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"\n` +
        `exec strace -f -qq -o /dev/null -e trace=${CUT_AT} ` +
        `-e inject=${CUT_AT}:signal=KILL:when=$CUT_AT '${built("orvana-harness")}' "$@"\n`,
      0o755,
    );
    const snapshot = (name) => fs.cpSync(home.root, `${home.root}.${name}`, { recursive: true });
    const reset = (name) => {
      fs.rmSync(home.root, { recursive: true });
      fs.cpSync(`${home.root}.${name}`, home.root, { recursive: true });
    };
    scope.defer(() => {
      for (const name of ["official", "relay"])
        fs.rmSync(`${home.root}.${name}`, { recursive: true, force: true });
    });

    const steps = [
      [
        "official",
        "verify_and_save_relay_key",
        { apiKey: RELAY_KEY, preferredModel: "gpt-standin" },
      ],
      ["relay", "switch_to_official_mode", {}],
    ];
    snapshot("official");
    for (const [start, command, args] of steps) {
      let cuts = 0;
      for (let number = 1; ; number++) {
        reset(start);
        const cut = new Harness(scope, {
          home,
          product,
          program: home.path("bin/cut-harness"),
          env: { CUT_AT: String(number) },
        });
        const reply = await cut.send(command, args);
        if (!reply.error?.includes("exited")) {
          assert.ok("ok" in reply, `${command} at ${number}: ${reply.error}`);
          assert.equal(await cut.quit(), 0);
          break;
        }
        cuts++;
        const when = `${command}, cut at ${number}`;
        expectNoCredentialAstray(home, when);
        assert.ok(loginIsKept(home), when);

        const next = new Harness(scope, { home, product });
        await next.call("get_launcher_state");
        const leftovers = everyFile(home.root).filter((path) =>
          /\.tmp-|\.snapshot-tmp-/.test(path),
        );
        assert.deepEqual(leftovers, [], when);
        assert.equal(await next.quit(), 0);
      }
      assert.ok(cuts > 5, `${command} was cut only ${cuts} times`);
      if (start === "official") snapshot("relay");
    }
  },
);
