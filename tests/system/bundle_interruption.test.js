// A real kill -9 at each file operation, one kind of call at a time, of an install of the Codex app,
// of its update, and of the program's own update. After every cut the next start finds an app and
// a program that run, and leaves none of the workspaces behind.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import * as fs from "node:fs";
import { dirname } from "node:path";
import { describe } from "node:test";
import { codexImage, sealOf, writeCodexApp } from "../standins/codex_app.js";
import { startUpdateFeed, updatePackage } from "../standins/update_feed.js";
import { CUT_KINDS, cutAtEveryCall } from "./support/cuts.js";
import { builtVersion, Harness, harnessOfVersion } from "./support/harness.js";
import { built, CACHE_DIR, Home } from "./support/home.js";
import { APPLICATIONS, standInForMac } from "./support/mac.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

const APP = `${APPLICATIONS}/Codex.app`;
const HARNESS = built("orvana-harness");

const names = (home, name) =>
  fs.existsSync(home.path(name)) ? fs.readdirSync(home.path(name)) : [];

/** Keeps the home as it is now, and gives back a function that puts it back so. */
function keep(scope, home, name) {
  const copy = `${home.root}.${name}`;
  fs.cpSync(home.root, copy, { recursive: true, verbatimSymlinks: true });
  scope.defer(() => fs.rmSync(copy, { recursive: true, force: true }));
  return () => {
    fs.rmSync(home.root, { recursive: true });
    fs.cpSync(copy, home.root, { recursive: true, verbatimSymlinks: true });
  };
}

function sealOfVersion(home, version) {
  const bundle = home.path(`seals/${version}/Codex.app`);
  writeCodexApp(bundle, { version });
  return sealOf(bundle);
}

// The workspaces of installs and updates, wherever they may lie, and their notes.
function leftovers(home, ...directories) {
  const workspaces = directories.flatMap((directory) =>
    names(home, directory).filter((name) => /^(\.orvana-install-|mount-)/.test(name)),
  );
  return [...workspaces, ...names(home, `${CACHE_DIR}/workspaces`)];
}

// Each loop takes long under the sanitizers, and they share nothing.
describe("cuts of a replacement", { concurrency: 4 }, () => {
  for (const [what, installed] of [
    ["an install", null],
    ["an update", "26.1.0"],
  ]) {
    scopedTest(
      `a kill at any file operation of ${what} of the Codex app loses no app`,
      async (scope) => {
        const home = new Home(scope);
        const { mirror, product } = await standInForMac(scope, home);
        const asset = mirror.publish("26.2.0", codexImage({ version: "26.2.0" }));
        const whole = [installed, "26.2.0"].filter(Boolean).map((v) => sealOfVersion(home, v));
        fs.mkdirSync(home.path(APPLICATIONS), { recursive: true });
        if (installed) writeCodexApp(home.path(APP), { version: installed });
        const reset = keep(scope, home, "before");

        const check = async (when) => {
          const next = new Harness(scope, { home, product });
          const { codex_app } = await next.call("get_companion_dashboard");
          assert.equal(await next.quit(), 0);
          if (installed || codex_app.installed) {
            assert.ok(codex_app.installed, when);
            assert.ok(whole.includes(sealOf(home.path(APP))), `${when}: the app is not whole`);
          }
          assert.deepEqual(
            names(home, APPLICATIONS),
            codex_app.installed ? ["Codex.app"] : [],
            when,
          );
          assert.deepEqual(leftovers(home, APPLICATIONS, `${CACHE_DIR}/orvana-cache`), [], when);
        };
        const counts = {};
        for (const kind of CUT_KINDS) {
          const run = (app) => app.send("install_codex_release", asset);
          counts[kind] = await cutAtEveryCall(scope, home, { kind, run, reset, check, product });
          assert.equal(sealOf(home.path(APP)), whole.at(-1));
          assert.deepEqual(leftovers(home, APPLICATIONS, `${CACHE_DIR}/orvana-cache`), []);
        }
        console.log(`cuts of ${what} of the app: ${JSON.stringify(counts)}`);
        assert.ok(counts.renameat2 + counts.rename > 0 && counts.mkdir > 0, JSON.stringify(counts));
      },
    );
  }

  for (const name of ["orvana", "Orvana.app/Contents/MacOS/orvana"]) {
    scopedTest(
      `a kill at any file operation of a self-update of ${name} leaves a program that starts`,
      async (scope) => {
        const home = new Home(scope);
        const feed = scope.own(await startUpdateFeed(home.path("key")));
        const program = home.path(`installed/${name}`);
        fs.mkdirSync(dirname(program), { recursive: true });
        fs.copyFileSync(HARNESS, program);
        feed.publish("99.0.0", updatePackage({ [name]: harnessOfVersion("99.0.0") }));
        const original = builtVersion();
        const reset = keep(scope, home, "before");

        const check = async (when) => {
          const version = execFileSync(program, ["--version"], { encoding: "utf8" });
          assert.ok([original, "99.0.0"].includes(version.trim()), `${when}: ${version}`);
          const started = new Harness(scope, { home, program, product: feed.product });
          assert.equal(
            (await started.call("get_launcher_state")).app_version,
            version.trim(),
            when,
          );
          assert.equal(await started.quit(), 0);
          assert.deepEqual(
            [...names(home, "installed"), ...leftovers(home)],
            [name.split("/")[0]],
            when,
          );
        };
        // The pending update is found again by each run, as a user would.
        const run = async (app) => {
          const checked = await app.send("check_launcher_update");
          return "ok" in checked ? app.send("install_launcher_update") : checked;
        };
        // The restart ends the update: the new program puts itself in place once it is up, or the
        // old one, started again in its place, clears what the new one left.
        const settle = () =>
          waitFor(
            "the end of the update",
            () =>
              home.processes().length === 0 ||
              !names(home, `${CACHE_DIR}/workspaces`).some((name) => name.endsWith(".json")),
          );
        const counts = {};
        for (const kind of [...CUT_KINDS, "execve"]) {
          const options = { kind, run, reset, check, settle, program, product: feed.product };
          counts[kind] = await cutAtEveryCall(scope, home, options);
          assert.equal(execFileSync(program, ["--version"], { encoding: "utf8" }), "99.0.0\n");
          assert.deepEqual([...names(home, "installed"), ...leftovers(home)], [name.split("/")[0]]);
        }
        console.log(`cuts of a self-update of ${name}: ${JSON.stringify(counts)}`);
        assert.ok(counts.rename + counts.renameat2 > 0, JSON.stringify(counts));
      },
    );
  }
});
