// A package that is prepared and never discarded is gone after a quit, and after the next start
// when the process was killed, whenever the kill fell. What another running copy staged, and what
// the program did not make, stays.

import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import * as fs from "node:fs";
import { skillText } from "../standins/skill_platforms.js";
import { zip } from "../standins/zip.js";
import { writeFaultyProgram } from "./support/cuts.js";
import { Harness } from "./support/harness.js";
import { CACHE_DIR, Home } from "./support/home.js";
import { scopedTest } from "./support/scope.js";

const STAGING = `${CACHE_DIR}/skill-market`;
const PACKAGE = zip({ "SKILL.md": skillText("demo"), "scripts/run": "#!/bin/sh\n", "a/b": "b" });

const prepare = (app) =>
  app.send("prepare_local_skill", {
    fileName: "demo.zip",
    dataBase64: PACKAGE.toString("base64"),
  });

function start(scope) {
  const home = new Home(scope);
  fs.mkdirSync(home.path("tmp"));
  const env = { TMPDIR: home.path("tmp") };
  const names = (name) => (fs.existsSync(home.path(name)) ? fs.readdirSync(home.path(name)) : []);
  const staged = () => [...names(STAGING), ...names("tmp")];
  return { home, env, staged };
}

scopedTest(
  "a kill while a package is staged leaves nothing after the next start",
  async (scope) => {
    const { home, env, staged } = start(scope);
    const program = writeFaultyProgram(home, "cut-harness", {
      kind: "$CUT_KIND",
      fault: "signal=KILL",
      when: "$CUT_AT",
    });
    // Start-up calls neither of these, so every cut falls in the command's own thread, until the
    // command is answered.
    const cuts = { mkdir: 0, write: 0 };
    let leftBehind = 0;
    for (const kind of Object.keys(cuts)) {
      for (let number = 1; ; number++) {
        const cut = new Harness(scope, {
          home,
          program,
          env: { ...env, CUT_KIND: kind, CUT_AT: String(number) },
        });
        const reply = await prepare(cut);
        const answered = !reply.error?.includes("exited");
        if (answered) {
          assert.ok("ok" in reply, `${kind} at ${number}: ${reply.error}`);
          // The count may still run out while it quits.
          await cut.quit();
        } else {
          cuts[kind]++;
          if (staged().length > 0) leftBehind++;
        }
        const next = new Harness(scope, { home, env });
        await next.call("get_launcher_state");
        assert.deepEqual(staged(), [], `${kind} at ${number}`);
        assert.equal(await next.quit(), 0);
        if (answered) break;
      }
    }
    assert.ok(cuts.mkdir >= 3 && cuts.write >= 2, JSON.stringify(cuts));
    assert.ok(leftBehind >= 3, `only ${leftBehind} cuts left a package behind`);
    assert.deepEqual(staged(), []);
  },
);

scopedTest("a quit takes its staged packages along, and no one else's", async (scope) => {
  const { home, env, staged } = start(scope);
  const first = new Harness(scope, { home, env });
  const { token, candidates } = (await prepare(first)).ok;
  const theirs = staged();
  assert.equal(theirs.length, 1);

  // Names that the program did not give, or for a process that still runs, and a link.
  const uuid = randomUUID();
  const foreign = [
    `${STAGING}/${uuid}`,
    `${STAGING}/x-${uuid}`,
    `${STAGING}/999999999-${uuid.toUpperCase()}`,
    `tmp/codex-skill-download-${uuid}`,
    `tmp/codex-skill-download-${process.pid}-${uuid}`,
  ];
  for (const name of foreign) home.write(`${name}/kept`, "");
  fs.mkdirSync(home.path("outside"));
  fs.symlinkSync(home.path("outside"), home.path(`tmp/codex-skill-download-999999999-${uuid}`));
  home.write("outside/kept", "");
  const before = staged().sort();

  const second = new Harness(scope, { home, env });
  await second.call("get_launcher_state");
  assert.deepEqual(staged().sort(), before);
  const read = { token, candidateId: candidates[0].id };
  assert.equal(await first.call("read_prepared_skill", read), skillText("demo"));

  await prepare(second);
  assert.equal(await second.quit(), 0);
  assert.equal(await first.quit(), 0);
  assert.deepEqual(
    staged().sort(),
    before.filter((name) => !theirs.includes(name)),
  );
  assert.ok(home.read("outside/kept") === "");
});
