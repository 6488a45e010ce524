// Cuts of a change to a Codex home, and what every next start must find after one.

import assert from "node:assert/strict";
import * as fs from "node:fs";
import { join } from "node:path";
import { RELAY_KEY, startRelay } from "../../standins/relay.js";
import { cutAtEveryCall } from "./cuts.js";
import { Harness } from "./harness.js";
import { Home, SETTINGS } from "./home.js";

export const LOGIN = '{\n  "tokens": { "access_token": "personal-token" }\n}\n';

export const UNFINISHED =
  /^上一次配置切换未完成（恢复信息保留于 (.*)），已拒绝继续；请按恢复说明处理后重试$/;

export function everyFile(directory, found = []) {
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

// What a kill must never leave after the next start: a writer's temporary file or folder, or a
// journal without its list. Journals that stay are private, whatever the umask was.
function expectCleanBookkeeping(home, when) {
  const paths = everyFile(home.root);
  assert.deepEqual(
    paths.filter((path) => /\.tmp-|-tmp-/.test(path)),
    [],
    when,
  );
  const journals = paths.filter((path) => /\/recovery-[^/]*$/.test(path));
  for (const journal of journals) {
    assert.ok(fs.existsSync(join(journal, "transaction.json")), `${when}: ${journal}`);
    for (const path of [journal, ...everyFile(journal)]) {
      const mode = fs.statSync(path).mode & 0o777;
      assert.equal(mode, fs.statSync(path).isDirectory() ? 0o700 : 0o600, `${when}: ${path}`);
    }
  }
  return journals;
}

/** Copies of the home, to start each cut from. */
export function homeCopies(scope, home) {
  const names = new Set();
  scope.defer(() => {
    for (const name of names) fs.rmSync(`${home.root}.${name}`, { recursive: true, force: true });
  });
  return {
    keep(name) {
      names.add(name);
      fs.rmSync(`${home.root}.${name}`, { recursive: true, force: true });
      fs.cpSync(home.root, `${home.root}.${name}`, { recursive: true });
    },
    reset(name) {
      fs.rmSync(home.root, { recursive: true });
      fs.cpSync(`${home.root}.${name}`, home.root, { recursive: true });
    },
  };
}

/** The personal home, with the user's own files, and chosen as the home to switch. */
export function writePersonalHome(home) {
  home.write(".codex/config.toml", '# 我的配置\nmodel = "gpt-5"\n', 0o600);
  home.write(".codex/auth.json", LOGIN, 0o600);
  home.write(SETTINGS, JSON.stringify({ custom_codex_home: home.path(".codex") }));
}

/**
 * Cuts `command` at every call of each of `kinds` in turn, under umask 000, starting each time from
 * the copy `start`. After each cut, the next start leaves clean bookkeeping, and the command again
 * either works or is refused because the cut change is unfinished, never because the user would
 * have changed a file. Gives the number of cuts of each kind.
 */
export async function cutHomeChange(scope, { home, product, copies, start, command, args, kinds }) {
  const cuts = {};
  for (const kind of kinds) {
    cuts[kind] = await cutAtEveryCall(scope, home, {
      kind,
      product,
      umask: "000",
      reset: () => copies.reset(start),
      run: async (cut) => {
        const reply = await cut.send(command, args);
        if (!reply.error?.includes("exited")) {
          assert.ok("ok" in reply, `${command} at ${kind}: ${reply.error}`);
        }
        return reply;
      },
      check: async (at) => {
        const when = `${command}, ${at}`;
        expectNoCredentialAstray(home, when);
        assert.ok(loginIsKept(home), when);
        const next = new Harness(scope, { home, product });
        await next.call("get_launcher_state");
        const journals = expectCleanBookkeeping(home, when);
        const refusal = await next.refusal(command, args);
        if (refusal !== undefined) {
          const blocking = refusal.match(UNFINISHED);
          assert.ok(blocking, `${when}: ${refusal}`);
          assert.ok(journals.includes(blocking[1]), `${when}: ${refusal}`);
        }
        assert.equal(await next.quit(), 0);
      },
    });
  }
  return cuts;
}

/** Cuts a switch of the personal home to the relay at every call of each of `kinds`. */
export async function cutSwitchToRelay(scope, kinds) {
  const relay = scope.own(await startRelay());
  const home = new Home(scope);
  writePersonalHome(home);
  const copies = homeCopies(scope, home);
  copies.keep("official");
  return cutHomeChange(scope, {
    home,
    product: { relay_url: relay.url },
    copies,
    start: "official",
    command: "verify_and_save_relay_key",
    args: { apiKey: RELAY_KEY, preferredModel: "gpt-standin" },
    kinds,
  });
}
