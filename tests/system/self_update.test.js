import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import * as fs from "node:fs";
import { dirname } from "node:path";
import { halfOf, slowly } from "../standins/downloads.js";
import { answer, DEFAULT_REPLY } from "../standins/relay.js";
import { createSigner, FEED, startUpdateFeed, updatePackage } from "../standins/update_feed.js";
import { WeChat } from "../standins/wechat.js";
import { writeFaultyProgram } from "./support/cuts.js";
import { Harness, harnessOfVersion } from "./support/harness.js";
import { built, CACHE_DIR, Home } from "./support/home.js";
import { Desk } from "./support/phone.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

const PROGRESS = "launcher-update-progress";
const HARNESS = built("orvana-harness");

// Names its version, or tells that it was started and goes on as the application.
const NEW_PROGRAM = `#!/bin/sh
[ "$*" = --version ] && echo 99.0.0 && exit
echo "{\\"event\\":\\"started\\",\\"payload\\":\\"$*\\"}"
exec '${HARNESS}' "$@"
`;

async function startCopy(scope, name) {
  const home = new Home(scope);
  const feed = scope.own(await startUpdateFeed(home.path("key")));
  const program = home.path(`installed/${name}`);
  fs.mkdirSync(dirname(program), { recursive: true });
  fs.copyFileSync(HARNESS, program);
  return { home, feed, program, app: new Harness(scope, { home, program, product: feed.product }) };
}

// The older form of signature covers the package itself, and not its digest.
for (const [name, ...signing] of [["orvana"], ["Orvana.app/Contents/MacOS/orvana", "-l"]]) {
  scopedTest(`${name} updates itself, answers, and restarts`, async (scope) => {
    const { home, feed, app } = await startCopy(scope, name);
    const bytes = updatePackage({ [name]: NEW_PROGRAM });
    feed.publish("v99.0.0", bytes, { notes: "新", signature: feed.signer.sign(bytes, ...signing) });
    const { app_version } = await app.call("get_launcher_state");
    assert.deepEqual(await app.call("check_launcher_update"), {
      current_version: app_version,
      available: true,
      version: "99.0.0",
      notes: "新",
      pub_date: "2026-01-02T03:04:05Z",
    });
    assert.equal(feed.requests[0].headers["cache-control"], "no-cache");

    assert.equal(await app.call("install_launcher_update"), true);
    const steps = app.payloads(PROGRESS).map(({ stage, message }) => `${stage} ${message}`);
    assert.deepEqual(
      [steps[0], ...steps.slice(-3)],
      [
        "downloading 正在下载 Orvana v99.0.0...",
        "downloading 正在下载 v99.0.0（100%）...",
        "installing 签名校验通过，正在安装 v99.0.0 并准备重启...",
        "done v99.0.0 安装完成，正在重启启动器...",
      ],
    );
    const started = await waitFor("the restart", () => app.payloads("started")[0]);
    assert.equal(started, `--product ${home.path("product.json")}`);
    assert.equal(await app.refusal("install_launcher_update"), "当前已是最新版本，无需更新");
    assert.deepEqual(home.files("installed"), { [`installed/${name}`]: NEW_PROGRAM });
    assert.equal(await app.quit(), 0);
  });
}

scopedTest(
  "a second copy that updates meanwhile is told, and the first one goes on",
  async (scope) => {
    const { home, feed, program, app } = await startCopy(scope, "orvana");
    const other = new Harness(scope, { home, program, product: feed.product });
    const bytes = updatePackage({ orvana: NEW_PROGRAM });
    feed.publish("99.0.0", bytes, { serve: slowly(bytes, { pieces: 100, pause: 60 }) });
    for (const copy of [app, other]) await copy.call("check_launcher_update");
    const installed = app.send("install_launcher_update");
    await waitFor("the download", () => app.payloads(PROGRESS).length > 0);
    assert.equal(
      await other.refusal("install_launcher_update"),
      "另一个 Orvana 正在更新，请稍后重试",
    );
    assert.equal((await installed).ok, true);
    await waitFor("the restart", () => app.payloads("started")[0]);
    // The new program has put itself in place before it answers.
    await app.call("get_launcher_state");
    assert.deepEqual(home.files("installed"), { "installed/orvana": NEW_PROGRAM });
    for (const copy of [app, other]) assert.equal(await copy.quit(), 0);
  },
);

scopedTest("only a newer version from a sound feed is offered", async (scope) => {
  const { feed, app } = await startCopy(scope, "orvana");
  const bytes = updatePackage({ orvana: NEW_PROGRAM });
  const { app_version } = await app.call("get_launcher_state");
  for (const version of [app_version, `${app_version}-rc.1`, `${app_version}+2`, "0.99.99"]) {
    feed.publish("99.0.0", bytes);
    await app.call("check_launcher_update");
    feed.publish(version, bytes);
    assert.equal((await app.call("check_launcher_update")).available, false, version);
    assert.equal(await app.refusal("install_launcher_update"), "当前已是最新版本，无需更新");
  }
  for (const [change, expected] of [
    [() => feed.publish("latest", bytes), /版本号无效/],
    [() => feed.publish(`99.0.0-${"9".repeat(58)}`, bytes), /版本号无效/],
    [() => feed.publish("99.0.0", bytes, { notes: "新".repeat(5462) }), /更新说明超过 16 KiB/],
    [() => feed.publish("99.0.0", bytes, { target: "darwin-ppc" }), /暂无适用于本机/],
    [() => feed.publish("99.0.0", bytes, { url: "http://feed.invalid/x" }), /必须使用 https/],
    [() => Object.assign(feed.files, { [FEED]: [] }), /JSON 格式无效/],
    [() => Object.assign(feed.files, { [FEED]: answer(500) }), /HTTP 500/],
  ]) {
    change();
    assert.match(await app.refusal("check_launcher_update"), expected);
  }

  const unconfigured = new Harness(scope, { product: { download_site: "https://get.invalid" } });
  assert.equal(
    await unconfigured.refusal("check_launcher_update"),
    "未配置自动更新，请到 https://get.invalid 下载新版安装包",
  );
});

scopedTest("a bad update leaves the program running as it was", async (scope) => {
  const { home, feed, program, app } = await startCopy(scope, "orvana");
  const { ino, mtimeMs } = fs.statSync(program);
  const good = updatePackage({ orvana: NEW_PROGRAM });
  const signature = feed.signer.sign(good, "-t", "genuine");
  const edited = (edit) => btoa(edit(atob(signature)));

  for (const [bytes, options, expected] of [
    [good, { serve: halfOf(good) }, /下载内容长度不完整/],
    [good, { serve: Buffer.concat([good, good]) }, /签名校验未通过/],
    [updatePackage({ orvana: "#!/bin/sh\n" }), { signature }, /签名校验未通过/],
    [good, { signature: createSigner(home.path("stranger")).sign(good) }, /不是由官方密钥签名/],
    [good, { signature: edited((text) => text.replace("genuine", "forged")) }, /签名校验未通过/],
    [good, { signature: edited((text) => text.replace(/\ntrusted.*/s, "")) }, /签名格式无效/],
    [good, { signature: "" }, /签名格式无效/],
    [good.subarray(0, good.length / 2), {}, /更新包已损坏/],
    [updatePackage({ orvana: NEW_PROGRAM, other: "" }), {}, /不安全的条目/],
    [updatePackage({ "Orvana.app/Contents/MacOS/orvana": "" }), {}, /没有可以替换当前程序/],
  ]) {
    feed.publish("99.0.0", bytes, options);
    await app.call("check_launcher_update");
    assert.match((await app.refusal("install_launcher_update")) ?? "installed", expected);
    assert.deepEqual(fs.readdirSync(home.path("installed")), ["orvana"]);
    assert.deepEqual([fs.statSync(program).ino, fs.statSync(program).mtimeMs], [ino, mtimeMs]);
  }

  feed.publish("99.0.0", good, { serve: halfOf(good, { stall: true }) });
  await app.call("check_launcher_update");
  app.events.length = 0;
  app.send("install_launcher_update");
  await waitFor("the download", () => app.payloads(PROGRESS).length > 0);
  assert.equal(await app.refusal("install_launcher_update"), "启动器更新已在进行，请勿重复提交。");
  assert.equal(await app.quit(), 0);
  assert.deepEqual(fs.readdirSync(home.path("installed")), ["orvana"]);
});

scopedTest(
  "only a program that runs here and names the feed's version is let in",
  async (scope) => {
    const { home, feed, program, app } = await startCopy(scope, "orvana");
    const { app_version } = await app.call("get_launcher_state");
    const next = harnessOfVersion("99.0.0");
    const otherMachine = Buffer.from(next);
    otherMachine.writeUInt16LE(183, 18); // e_machine: aarch64
    const refusal = "更新包与本机或版本不符，已拒绝安装：";
    for (const [bytes, expected] of [
      [otherMachine, /新程序无法运行/],
      [Buffer.from(feed.signer.sign(next)), /新程序无法运行/],
      [fs.readFileSync(HARNESS), new RegExp(`新程序的版本为 ${app_version}，而更新信息为 v99.0.0`)],
      [Buffer.from("#!/bin/sh\necho 99.0.0; exit 3\n"), /新程序以状态 3 退出/],
      [Buffer.from("#!/bin/sh\necho 99.0.0; echo\n"), /新程序的版本为 99\.0\.0\n，/],
      [Buffer.from("#!/bin/sh\n"), /新程序没有输出版本号，而更新信息为 v99\.0\.0/],
      [Buffer.from("#!/bin/sh\nexec sleep 104\n"), /新程序未在 10 秒内应答版本查询/],
    ]) {
      feed.publish("99.0.0", updatePackage({ orvana: bytes }));
      await app.call("check_launcher_update");
      const answer = await app.refusal("install_launcher_update");
      assert(answer?.startsWith(refusal), answer);
      assert.match(answer, expected);
      assert.equal(execFileSync(program, ["--version"], { encoding: "utf8" }), `${app_version}\n`);
      assert.deepEqual(fs.readdirSync(dirname(program)), ["orvana"]);
    }

    feed.publish("99.0.0", updatePackage({ orvana: next }));
    await app.call("check_launcher_update");
    assert.equal(await app.call("install_launcher_update"), true);
    // A call that reaches the program before it has restarted is never answered.
    const isNew = () => fs.statSync(`/proc/${app.pid}/exe`).ino === fs.statSync(program).ino;
    await waitFor("the restart", isNew);
    assert.equal((await app.call("get_launcher_state")).app_version, "99.0.0");
    assert.equal(execFileSync(program, ["--version"], { encoding: "utf8" }), "99.0.0\n");
    // The old program went once the new one was up.
    assert.deepEqual(fs.readdirSync(dirname(program)), ["orvana"]);
    assert.deepEqual(fs.readdirSync(home.path(`${CACHE_DIR}/workspaces`)), []);
    assert.equal(await app.quit(), 0);
  },
);

scopedTest(
  "a new program that cannot start leaves the old one running, and says so",
  async (scope) => {
    const { home, feed, program, app: first } = await startCopy(scope, "orvana");
    await first.quit();
    // The calls reach whichever program takes the place of the one started.
    execFileSync("mkfifo", [home.path("calls")]);
    const app = new Harness(scope, {
      home,
      program,
      product: feed.product,
      input: home.path("calls"),
    });
    const { app_version } = await app.call("get_launcher_state");
    const failing = '#!/bin/sh\n[ "$*" = --version ] && echo 99.0.0 && exit\nexit 1\n';
    feed.publish("99.0.0", updatePackage({ orvana: failing }));
    await app.call("check_launcher_update");
    assert.equal(await app.call("install_launcher_update"), true);
    // The new program ends, and the old one, restarted in its place, takes the calls.
    assert.equal(await app.exited, 1);
    const state = await app.call("get_launcher_state");
    assert.equal(state.app_version, app_version);
    assert.equal(state.config_notice, `新版本无法启动，已恢复到 ${app_version}`);
    assert.equal(execFileSync(program, ["--version"], { encoding: "utf8" }), `${app_version}\n`);
    assert.deepEqual(fs.readdirSync(dirname(program)), ["orvana"]);
    assert.deepEqual(fs.readdirSync(home.path(`${CACHE_DIR}/workspaces`)), []);
    app.quit();
    await waitFor("the end of the old program", () => home.processes().length === 0);

    const next = new Harness(scope, { home, program, product: feed.product });
    assert.equal((await next.call("get_launcher_state")).config_notice, null);
    assert.equal(await next.quit(), 0);
  },
);

scopedTest(
  "a start that has the id noted for a new program that never came up leaves the old one in place",
  async (scope) => {
    const { home, feed, program, app: first } = await startCopy(scope, "orvana");
    const { app_version } = await first.call("get_launcher_state");
    await first.quit();
    // As a cut left it before the new program came up, after a restart of the computer.
    const id = "0b6f6f9e-5a3c-4c1e-9a57-2f1d0c4e8a11";
    const workspace = home.path(`installed/.orvana-install-${id}`);
    fs.mkdirSync(workspace);
    fs.writeFileSync(`${workspace}/orvana`, "#!/bin/sh\nexit 1\n", { mode: 0o755 });
    fs.mkdirSync(home.path(`${CACHE_DIR}/workspaces`), { recursive: true });
    const note = home.path(`${CACHE_DIR}/workspaces/${id}.json`);
    const started = "00000000-0000-4000-8000-000000000000 1";
    const record = { workspace, target: program, trial: `${workspace}/orvana`, started };
    // An unrelated start that is given the same id.
    const start = home.path("start");
    const text = JSON.stringify(record).replace("{", () => `{"process":'$$',`);
    home.write("start", `#!/bin/sh\necho '${text}' >'${note}'\nexec '${program}' "$@"\n`, 0o755);
    const app = new Harness(scope, { home, program: start, product: feed.product });
    assert.equal((await app.call("get_launcher_state")).app_version, app_version);
    assert.equal(await app.quit(), 0);
    assert.equal(execFileSync(program, ["--version"], { encoding: "utf8" }), `${app_version}\n`);
    // The next start clears what was left, as after any new program that never came up.
    const next = new Harness(scope, { home, program, product: feed.product });
    assert.equal(
      (await next.call("get_launcher_state")).config_notice,
      `新版本无法启动，已恢复到 ${app_version}`,
    );
    assert.equal(await next.quit(), 0);
    assert.deepEqual(fs.readdirSync(dirname(program)), ["orvana"]);
  },
);

scopedTest(
  "a package that trickles in holds no phone task, and quitting ends it",
  async (scope) => {
    const desk = await Desk.open(scope, { wechat: WeChat });
    const feed = scope.own(await startUpdateFeed(desk.home.path("key")));
    const program = desk.home.path("installed/orvana");
    fs.mkdirSync(dirname(program), { recursive: true });
    fs.copyFileSync(HARNESS, program);
    await desk.quit();
    Object.assign(desk.product, feed.product);
    desk.app = new Harness(scope, { home: desk.home, product: desk.product, program });
    await desk.connected("wechat");

    const bytes = updatePackage({ orvana: NEW_PROGRAM });
    feed.publish("99.0.0", bytes, { serve: slowly(bytes, { pieces: 10_000, pause: 100 }) });
    await desk.app.call("check_launcher_update");
    desk.app.send("install_launcher_update");
    await waitFor("the download", () => desk.app.payloads(PROGRESS).length > 0);
    assert.equal(await desk.say("wechat", "hello"), DEFAULT_REPLY);
    await desk.quit();
    assert.deepEqual(fs.readdirSync(dirname(program)), ["orvana"]);
  },
);

scopedTest("a disk error at any flush of an update names the disk and the file", async (scope) => {
  const { home, feed, program } = await startCopy(scope, "orvana");
  feed.publish("99.0.0", updatePackage({ orvana: harnessOfVersion("99.0.0") }));
  const places = [`${home.path(CACHE_DIR)}/workspaces`, home.path("installed")].join("|");
  const before = execFileSync(program, ["--version"], { encoding: "utf8" });
  const failed = [];
  // Some flushes only make a change last, and the update goes on without them.
  for (let when = 1; when <= 8; when++) {
    const faulty = writeFaultyProgram(home, "faulty", {
      kind: "fsync",
      fault: "error=EIO",
      when,
      program: `'${program}'`,
    });
    const app = new Harness(scope, { home, program: faulty, product: feed.product });
    await app.call("check_launcher_update");
    const answer = await app.send("install_launcher_update");
    if ("ok" in answer) {
      await app.quit();
      fs.copyFileSync(HARNESS, program);
      continue;
    }
    failed.push(when);
    assert.doesNotMatch(answer.error, /权/, `flush ${when}`);
    assert.match(
      answer.error,
      new RegExp(`\\((${places})[^)]*\\): .*磁盘读写错误`),
      `flush ${when}`,
    );
    assert.equal(await app.quit(), 0);
    assert.equal(
      execFileSync(program, ["--version"], { encoding: "utf8" }),
      before,
      `flush ${when}`,
    );
  }
  assert.ok(failed.includes(1), `failed at flushes ${failed}`);
});

scopedTest("what a version check starts ends with the program that checks", async (scope) => {
  const { home, feed, program, app: first } = await startCopy(scope, "orvana");
  await first.quit();
  const mark = `CHECK_MARK=${home.root}`;
  const app = new Harness(scope, {
    home,
    program,
    product: feed.product,
    env: { CHECK_MARK: home.root },
  });
  // Those of the check have a home of their own.
  const checking = () =>
    fs.readdirSync("/proc").filter((pid) => {
      try {
        const environment = fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
        return environment.includes(mark) && !environment.includes(`HOME=${home.root}`);
      } catch {
        return false;
      }
    });
  feed.publish("99.0.0", updatePackage({ orvana: "#!/bin/sh\nsleep 104 &\nsetsid sleep 104\n" }));
  await app.call("check_launcher_update");
  app.send("install_launcher_update");
  await waitFor("the version check", () => checking().length >= 3);
  await app.quit("SIGKILL");
  await waitFor("the end of the check", () => checking().length === 0);
});
