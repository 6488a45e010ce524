import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import * as fs from "node:fs";
import { createInterface } from "node:readline";
import { commitOf, hostedSkill, identityOf, skillText } from "../standins/skill_platforms.js";
import { zip } from "../standins/zip.js";
import { Harness } from "./support/harness.js";
import { CODEX, CONFIG_DIR, Home } from "./support/home.js";
import { prepareMarket, startMarket } from "./support/market.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

const RECORDS = `${CONFIG_DIR}/skill-market.json`;

const prepareLocal = (app, bytes) =>
  app.call("prepare_local_skill", { fileName: "技能.ZIP", dataBase64: bytes.toString("base64") });

/** Commits the package's first skill and discards the package. Resolves with the whole reply. */
async function commit(app, { token, candidates }, target) {
  const args = { token, candidateId: candidates[0].id, targetId: "custom", ...target };
  const reply = await app.send("commit_skill_install", args);
  await app.call("discard_skill_install", { token });
  return reply;
}

async function install(app, prepared, target = { customTargetPath: "~/skills" }) {
  const { ok, error } = await commit(app, prepared, target);
  assert.equal(error, undefined);
  return ok;
}

const inPlace = ({ id }) => ({ targetId: `original:${id}`, updateId: id });

for (const source of ["skillhub", "modelscope"]) {
  scopedTest(`a skill of ${source} is found, installed, updated and removed`, async (scope) => {
    const first = { "SKILL.md": skillText("demo"), "scripts/run": "#!/bin/sh\n", "old.txt": "旧" };
    const hosted = hostedSkill(source, "demo", { files: first });
    const { app, home, leftovers } = await startMarket(scope, [hosted]);

    const pages = await app.call("search_skills", { query: "demo", page: 1 });
    const [{ identity }] = pages.flatMap(({ items }) => items);
    const prepared = await app.call("prepare_skill_install", { identity });
    const preview = { token: prepared.token, candidateId: prepared.candidates[0].id };
    assert.equal(await app.call("read_prepared_skill", preview), first["SKILL.md"]);
    const skill = await install(app, prepared);
    const { id } = skill;
    assert.equal(skill.install_path, home.path("skills/demo"));
    assert.equal(skill.skill.revision, source === "modelscope" ? commitOf(hosted) : null);
    assert.equal(home.mode("skills/demo/scripts/run"), 0o700);
    assert.deepEqual(await app.call("list_installed_skills"), [skill]);
    await app.call("open_skill_directory", { id });
    assert.deepEqual(app.opened, [skill.install_path]);

    const status = async () => (await app.call("check_skill_update", { id })).status;
    assert.equal(await status(), "current");
    const second = skillText("demo", { body: "新版" });
    hosted.version = "1.1.0";
    hosted.files = { "a/SKILL.md": second, "b/SKILL.md": second };
    assert.equal(await status(), "unknown");
    hosted.files = { "SKILL.md": skillText("other") };
    assert.equal(await status(), "unknown");
    hosted.files = { "moved/SKILL.md": second, "README.md": "" };
    assert.equal(await status(), "available");
    hosted.files = { "SKILL.md": second };
    const update = async (target = inPlace(skill)) =>
      commit(app, await app.call("prepare_skill_install", { identity }), target);

    home.write("skills/demo/notes.txt", "mine");
    const modified = "已安装技能被修改或含用户新增文件/目录，不能更新或卸载";
    assert.equal(await app.refusal("check_skill_update", { id }), modified);
    assert.equal((await update()).error, modified);
    assert.equal(await app.refusal("uninstall_skill", { id }), modified);
    assert.equal(home.read("skills/demo/notes.txt"), "mine");
    fs.rmSync(home.path("skills/demo/notes.txt"));

    const elsewhere = { updateId: id, customTargetPath: "~/skills" };
    assert.equal((await update(elsewhere)).error, "更新只能写入原安装目录，请重新确认更新目标");
    assert.equal((await update(inPlace({ id: "x" }))).error, "安装记录不存在，不能更新");
    assert.equal((await update()).ok.id, id);
    assert.deepEqual(
      [home.read("skills/demo/SKILL.md"), home.read("skills/demo/old.txt")],
      [second, null],
    );
    assert.equal(await status(), "current");

    await app.call("uninstall_skill", { id });
    assert.equal(await app.refusal("check_skill_update", { id }), "安装记录不存在");
    assert.deepEqual([fs.readdirSync(home.path("skills")), leftovers()], [[], []]);
  });
}

scopedTest("local ZIPs of other writers install, and are known after a restart", async (scope) => {
  const { app, home, launch, platforms, leftovers } = await startMarket(scope);
  const files = { "SKILL.md": skillText("demo"), "参考/说明.md": "文".repeat(9000), empty: "" };
  for (const [name, text] of Object.entries(files)) home.write(`work/demo/${name}`, text);
  const writers = {
    zip: "zip -qr ../out.zip demo",
    streamed: "zip -qr - demo | cat > ../out.zip",
    zip64: "zip -qr -fz ../out.zip demo",
    python: "python3 -m zipfile -c ../out.zip demo",
  };
  for (const [target, command] of Object.entries(writers)) {
    fs.rmSync(home.path("out.zip"), { force: true });
    execFileSync("sh", ["-c", command], { cwd: home.path("work"), env: home.env });
    const prepared = await prepareLocal(app, fs.readFileSync(home.path("out.zip")));
    const preview = { token: prepared.token, candidateId: prepared.candidates[0].id };
    assert.equal(await app.call("read_prepared_skill", preview), files["SKILL.md"]);
    await install(app, prepared, { customTargetPath: home.path(target) });
    for (const name in files) assert.equal(home.read(`${target}/demo/${name}`), files[name]);
  }
  await app.quit();

  const again = new Harness(scope, launch);
  fs.rmSync(home.path("python"), { recursive: true });
  const skills = await again.call("list_installed_skills");
  const [{ id, skill }, , , gone] = skills;
  assert.deepEqual([skills.length, skill.name, gone.file_state], [4, "技能.ZIP", "missing"]);
  assert.equal(await again.refusal("open_skill_directory", gone), "技能安装目录已不存在");
  assert.equal(
    await again.refusal("get_skill_detail", skill),
    "本地导入的技能说明请查看安装目录中的 SKILL.md",
  );
  assert.deepEqual(await again.call("check_skill_update", { id }), {
    installed_id: id,
    status: "local",
    message: "本地 ZIP 没有远端更新信息",
    latest: null,
  });
  for (const one of skills) await again.call("uninstall_skill", one);
  assert.deepEqual([home.files("zip"), leftovers(), platforms.tunnels], [{}, [], []]);
});

scopedTest("a target or a records file that is refused stays as it is", async (scope) => {
  const hosted = hostedSkill("skillhub", "demo");
  const { app, home } = await startMarket(scope, [hosted]);
  const refusal = async (customTargetPath) => {
    const prepared = await app.call("prepare_skill_install", { identity: identityOf(hosted) });
    return (await commit(app, prepared, { customTargetPath })).error;
  };
  assert.equal(await refusal(null), "请填写自定义技能安装目录");
  assert.match(await refusal("~/new/skills\0/cut"), /: invalid value: a string holding a NUL/);
  assert.ok(!fs.existsSync(home.path("new")));

  home.write(RECORDS, '{"version":1,"records":[');
  assert.match(await refusal("~/new"), /^安装记录已损坏: /);
  assert.deepEqual([home.read(RECORDS), home.files("new")], ['{"version":1,"records":[', {}]);
});

/** The paths of the skills that the real Codex finds from a directory, by name. */
async function skillsSeenByCodex(scope, { home, env }, codexHome, cwd) {
  const server = scope.spawn(CODEX, ["app-server"], {
    env: { ...home.env, ...env, CODEX_HOME: codexHome },
    stdio: ["pipe", "pipe", "ignore"],
  });
  const send = (message) => server.stdin.write(`${JSON.stringify(message)}\n`);
  send({ id: 1, method: "initialize", params: { clientInfo: { name: "test", version: "1" } } });
  for await (const line of createInterface({ input: server.stdout })) {
    const { id, result } = JSON.parse(line);
    if (id === 1) send({ id: 2, method: "skills/list", params: { cwds: [cwd] } });
    if (id === 2) return Object.fromEntries(result.data[0].skills.map((s) => [s.name, s.path]));
  }
}

/** The processes whose environment holds this text. */
const processesWith = (text) =>
  fs.readdirSync("/proc").filter((id) => {
    try {
      return fs.readFileSync(`/proc/${id}/environ`).includes(text);
    } catch {
      return false;
    }
  });

scopedTest("the real Codex finds a skill in every target that is offered", async (scope) => {
  const { home, launch, leftovers } = await prepareMarket(scope);
  for (const name of ["bin", "project", "state"]) fs.mkdirSync(home.path(name));
  fs.symlinkSync(CODEX, home.path("bin/codex"));
  const env = { ...launch.env, CODEX_SQLITE_HOME: home.path("state") };
  const app = new Harness(scope, { ...launch, env });
  await app.call("update_remote_settings", { defaultCwd: home.path("project") });

  const { targets, codex_home, cli_version, notice } = await app.call("get_skill_environment");
  assert.equal(notice, "新开的 Codex 对话会自动加载技能；如果没有出现，请重启 Codex。");
  assert.match(cli_version, /^codex-cli \d/);
  assert.deepEqual(
    targets.map(({ path }) => path),
    [home.path(".agents/skills"), `${codex_home}/skills`, home.path("project/.agents/skills")],
  );
  assert.ok(!fs.existsSync(codex_home));

  const prepare = (name) => prepareLocal(app, zip({ "SKILL.md": skillText(name) }));
  const installed = [];
  for (const { id } of targets) {
    installed.push(await install(app, await prepare(`for-${id.split(":")[0]}`), { targetId: id }));
  }
  await app.call("update_remote_settings", { defaultCwd: home.path("bin") });
  const stale = await commit(app, await prepare("late"), { targetId: targets[2].id });
  assert.equal(stale.error, "安装目标已变化，请刷新目录后重新选择");

  const probing = home.path("tmp/codex-skill-probe-");
  await waitFor("the probe's processes to end", () => processesWith(probing).length === 0);
  assert.deepEqual([leftovers(), home.files("state")], [[], {}]);

  const seen = await skillsSeenByCodex(scope, launch, codex_home, home.path("project"));
  for (const { name, install_path } of installed)
    assert.equal(seen[name], `${install_path}/SKILL.md`);
});

scopedTest("an own folder under a link counts before it has been made", async (scope) => {
  const home = new Home(scope);
  fs.mkdirSync(home.path("elsewhere"));
  fs.mkdirSync(home.path("tmp"));
  fs.symlinkSync(home.path("elsewhere"), home.path("xdg"));
  const env = {
    XDG_CONFIG_HOME: home.path("xdg/config"),
    XDG_CACHE_HOME: home.path("xdg/cache"),
    TMPDIR: home.path("tmp"),
  };
  const app = new Harness(scope, { home, env });
  const skill = await install(app, await prepareLocal(app, zip({ "SKILL.md": skillText("demo") })));
  assert.equal(skill.install_path, home.path("skills/demo"));
  assert.ok(home.read("elsewhere/config/io.orvana.desktop/skill-market.json"));
});

scopedTest(
  "the folders of the application's own may be links, and a target may not",
  async (scope) => {
    const real = new Home(scope);
    const home = fs.realpathSync(fs.mkdtempSync(`${real.root}-link-`));
    fs.rmdirSync(home);
    fs.symlinkSync(real.root, home);
    scope.defer(() => fs.rmSync(home, { force: true }));
    fs.mkdirSync(real.path("dotfiles/config"), { recursive: true });
    fs.symlinkSync(real.path("dotfiles/config"), real.path(".config"));
    fs.mkdirSync(real.path("elsewhere"));
    fs.symlinkSync(real.path("elsewhere"), real.path("linked"));
    const { launch } = await prepareMarket(scope, [], real);
    const app = new Harness(scope, { ...launch, env: { ...launch.env, HOME: home } });

    const prepare = () => prepareLocal(app, zip({ "SKILL.md": skillText("demo") }));
    const skill = await install(app, await prepare());
    assert.equal(skill.install_path, real.path("skills/demo"));
    assert.ok(real.read(`dotfiles/config/io.orvana.desktop/skill-market.json`));
    const refused = await commit(app, await prepare(), { customTargetPath: "~/linked/skills" });
    assert.equal(refused.error, `技能目录不能包含符号链接或非目录项目：${real.path("linked")}`);
    await app.call("uninstall_skill", skill);
    assert.deepEqual(real.files("skills"), {});
  },
);
