import assert from "node:assert/strict";
import * as fs from "node:fs";
import { join } from "node:path";
import { RELAY_KEY } from "../../standins/relay.js";
import { Harness } from "./harness.js";
import { built, SETTINGS } from "./home.js";

export const LOGIN = '{\n  "tokens": { "access_token": "personal-token" }\n}\n';

// The calls by which a writer changes what is on the disk, and those by which it makes it last.
// strace counts the Nth call of each kind, and of each thread, apart, so a loop cuts at one kind.
export const CHANGE_KINDS = [
  "rename",
  "renameat",
  "renameat2",
  "unlink",
  "unlinkat",
  "rmdir",
  "mkdir",
  "mkdirat",
];
export const FLUSH_KINDS = ["fsync", "fdatasync"];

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

/** A home whose harness dies by a real kill -9 at the Nth call of `$CUT_KIND`, under umask 000. */
export function writeCutHarness(home) {
  home.write(
    "bin/cut-harness",
    // LeakSanitizer, in the sanitizers' builds, cannot work in a traced process.
    `#!/bin/sh\nexport ASAN_OPTIONS="\${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"\numask 000\n` +
      `exec strace -f -qq -o /dev/null -e trace=$CUT_KIND ` +
      `-e inject=$CUT_KIND:signal=KILL:when=$CUT_AT '${built("orvana-harness")}' "$@"\n`,
    0o755,
  );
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
  writeCutHarness(home);
}

/**
 * Cuts `command` at every call of each of `kinds` in turn, starting each time from the copy `start`.
 * After each cut, the next start leaves clean bookkeeping, and the command again either works or is
 * refused because the cut change is unfinished, never because the user would have changed a file.
 * Gives the number of cuts of each kind.
 */
export async function cutAtEveryCall(
  scope,
  { home, product, copies, start, command, args, kinds },
) {
  const cuts = {};
  for (const kind of kinds) {
    cuts[kind] = 0;
    for (let number = 1; ; number++) {
      copies.reset(start);
      const cut = new Harness(scope, {
        home,
        product,
        program: home.path("bin/cut-harness"),
        env: { CUT_KIND: kind, CUT_AT: String(number) },
      });
      const reply = await cut.send(command, args);
      if (!reply.error?.includes("exited")) {
        assert.ok("ok" in reply, `${command} at ${kind} ${number}: ${reply.error}`);
        assert.equal(await cut.quit(), 0);
        break;
      }
      cuts[kind]++;
      const when = `${command}, cut at ${kind} ${number}`;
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
    }
  }
  return cuts;
}
