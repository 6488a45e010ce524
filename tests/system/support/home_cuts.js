// Cuts of a change to a Codex home, and what every next start must find after one.

import assert from "node:assert/strict";
import * as fs from "node:fs";
import { join } from "node:path";
import { RELAY_KEY, startRelay } from "../../standins/relay.js";
import { cutAtEveryCall } from "./cuts.js";
import { Harness } from "./harness.js";
import { Home, SETTINGS } from "./home.js";

export const LOGIN = '{\n  "tokens": { "access_token": "personal-token" }\n}\n';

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

// What a cut must never leave after the next start: a writer's temporary file or folder, or a
// journal, which the start has settled. What stays of the bookkeeping is private, whatever the
// umask was.
function expectCleanBookkeeping(home, when) {
  const paths = everyFile(home.root);
  assert.deepEqual(
    paths.filter((path) => /\.tmp-|-tmp-|\/recovery-[^/]*$/.test(path)),
    [],
    when,
  );
  const backups = home.path(".codex/.orvana-backups");
  for (const path of fs.existsSync(backups) ? everyFile(backups) : []) {
    const mode = fs.statSync(path).mode & 0o777;
    assert.equal(mode, fs.statSync(path).isDirectory() ? 0o700 : 0o600, `${when}: ${path}`);
  }
}

/** The mode that the personal home is wholly in, which must be one: its own login, or the relay. */
export function modeOfPersonalHome(home, when) {
  const onRelay = (home.read(".codex/config.toml") ?? "").includes("codex_relay");
  const recorded = fs.existsSync(home.path(".codex/.orvana-backups/active-state.json"));
  assert.equal(recorded, onRelay, `${when}: the record of the switch`);
  const auth = home.read(".codex/auth.json");
  if (!onRelay) {
    assert.equal(auth, LOGIN, `${when}: the login`);
    return "official";
  }
  assert.ok(auth?.includes(RELAY_KEY), `${when}: ${auth}`);
  return "relay";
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
 * Cuts `command` at every call of each of `kinds` in turn (a kill, or the `fault` given), under
 * umask 000, starting each time from the copy `start`. After each cut, the next start has settled
 * what it left: clean bookkeeping, the home wholly in one mode, and the command then works and
 * leaves the home in the mode it is for (`ends`). Gives the number of cuts of each kind.
 */
export async function cutHomeChange(
  scope,
  { home, product, copies, start, command, args, kinds, ends, fault },
) {
  const cuts = {};
  for (const kind of kinds) {
    cuts[kind] = await cutAtEveryCall(scope, home, {
      kind,
      fault,
      product,
      umask: "000",
      reset: () => copies.reset(start),
      run: async (cut) => {
        const reply = await cut.send(command, args);
        if (!fault && !reply.error?.includes("exited")) {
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
        expectCleanBookkeeping(home, when);
        modeOfPersonalHome(home, when);
        const refusal = await next.refusal(command, args);
        assert.equal(refusal, undefined, `${when}: ${refusal}`);
        assert.equal(modeOfPersonalHome(home, when), ends, when);
        assert.equal(await next.quit(), 0);
      },
    });
  }
  return cuts;
}

/** Cuts a switch of the personal home to the relay at every call of each of `kinds`. */
export async function cutSwitchToRelay(scope, kinds, fault) {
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
    ends: "relay",
    fault,
  });
}

/** Cuts the way back of the personal home from the relay at every call of each of `kinds`. */
export async function cutRestore(scope, kinds, fault) {
  const relay = scope.own(await startRelay());
  const product = { relay_url: relay.url };
  const home = new Home(scope);
  writePersonalHome(home);
  const app = new Harness(scope, { home, product });
  await app.call("verify_and_save_relay_key", { apiKey: RELAY_KEY, preferredModel: "gpt-standin" });
  assert.equal(await app.quit(), 0);
  const copies = homeCopies(scope, home);
  copies.keep("relay");
  return cutHomeChange(scope, {
    home,
    product,
    copies,
    start: "relay",
    command: "switch_to_official_mode",
    args: {},
    kinds,
    ends: "official",
    fault,
  });
}
