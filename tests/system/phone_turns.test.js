// A paired phone drives the real Codex. WeChat carries the messages.

import assert from "node:assert/strict";
import * as fs from "node:fs";
import { describe } from "node:test";
import {
  answer,
  DEFAULT_REPLY,
  eventStream,
  message,
  RELAY_KEY,
  responseEvents,
  shellCall,
  stall,
} from "../standins/relay.js";
import { WeChat } from "../standins/wechat.js";
import { built, CONFIG_DIR, SETTINGS } from "./support/home.js";
import { Desk, isAnswer, login, MODEL, REMOTE_SETTINGS, SCRIPTED_CODEX } from "./support/phone.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

const INTERRUPTED = "任务已按你的指令中断。";
const CROWDED = "排队消息过多，请等待当前任务完成后再发送";
const QUIT = "电脑端已退出，本次任务已中止";
const HOME_CHANGES = "电脑端正在切换 Codex 配置，本次任务已中止";
const NOT_ISOLATED = "无法隔离个人登录信息，已拒绝在手机端运行 Codex：";

// Keys in the forms that they are known by, made up here.
const PRIVATE_KEY = [
  "-----BEGIN OPENSSH PRIVATE KEY-----",
  "b3BlbnNzaC1rZXktdjEAAAAA".padEnd(70, "Q"),
  "-----END OPENSSH PRIVATE KEY-----\n",
].join("\n");
const AWS_CREDENTIALS = [
  "[default]",
  `aws_access_key_id = AKIA${"Q7".repeat(8)}`,
  `aws_secret_access_key = ${"wJalrXUtnF".repeat(2)}/${"EMIK7MDENGbPxRfiCY"}Z\n`,
].join("\n");

async function start(scope, options) {
  const desk = await Desk.open(scope, { wechat: WeChat }, options);
  const say = (text, from) => desk.say("wechat", text, { from });
  const session = () => desk.settings.sessions[`wechat:${WeChat.USER}`];
  return { desk, say, session, ...desk };
}

const running = (desk, pattern) => desk.processes().filter(({ command }) => pattern.test(command));
const texts = (wechat) => wechat.replies.map(({ text }) => text);

// Memory is left to the benchmark: the sanitizers' builds inflate it.
const threadsOf = (pid) => fs.readdirSync(`/proc/${pid}/task`).length;

describe("phone turns", { concurrency: 4 }, () => {
  scopedTest(
    "five wrong codes lock pairing, across a restart, until the desktop rotates the code",
    async (scope) => {
      const { desk, say } = await start(scope);
      const code = async () => (await desk.overview()).pairing_code;
      await code();
      for (const left of [4, 3, 2, 1])
        assert.match(await say("/pair wrong", "guesser"), new RegExp(`还可再试 ${left} 次`));
      assert.match(await say("/pair wrong", "guesser"), /^配对错误次数过多/);
      await desk.restart();
      assert.match(await say(await code(), "guesser"), /^配对错误次数过多/);

      await desk.app.call("update_remote_settings", { rotatePairingCode: true });
      const good = await code();
      assert.match(await say(good, "friend"), /^配对成功/);
      assert.match(await say(good, "guesser"), /还可再试 4 次/);
      assert.equal(await say("hello", "friend"), DEFAULT_REPLY);
      assert.deepEqual(Object.keys(desk.settings.sessions), ["wechat:friend"]);
    },
  );

  scopedTest("pairing is paused while an attempt cannot be saved", async (scope) => {
    const { desk, say, home } = await start(scope);
    const code = (await desk.overview()).pairing_code;
    const settings = home.read(REMOTE_SETTINGS);
    desk.blockRemoteSettings();
    for (const attempt of ["/pair wrong", code]) {
      assert.match(await say(attempt, "guesser"), /^电脑端暂时无法保存配对记录/);
    }
    const { logs } = await desk.overview();
    assert.ok(logs.some(({ summary }) => summary.startsWith("配对记录无法保存，已暂停配对：")));

    fs.rmSync(home.path(REMOTE_SETTINGS), { recursive: true });
    home.write(REMOTE_SETTINGS, settings, 0o600);
    assert.match(await say("/pair wrong", "guesser"), /还可再试 4 次/);
    await desk.restart();
    assert.match(await say("/pair wrong", "guesser"), /还可再试 3 次/);
  });

  scopedTest(
    "messages run in order on one warm child and one thread, which outlives a restart",
    async (scope) => {
      const { desk, say, session, wechat, relay } = await start(scope);
      const heard = () => JSON.stringify(desk.modelRequests.at(-1).body.input);
      assert.equal(await say("first-words"), DEFAULT_REPLY);
      const [children, { thread_id }] = [running(desk, /app-server/), session()];

      relay.script.push(message("2"), message("3"), message("4"));
      for (const text of ["second-words", "third-words", "fourth-words"]) wechat.deliver(text);
      await waitFor("three replies", () => texts(wechat).includes("4"));
      assert.match(heard(), /first-words.*second-words.*third-words.*fourth-words/);
      assert.deepEqual(running(desk, /app-server/), children);
      assert.equal((await desk.overview()).app_server_warm, true);

      relay.routes.responses = answer(400, { error: { message: "no such luck" } });
      assert.match(await say("fails"), /^Codex 执行失败：.*no such luck/);
      delete relay.routes.responses;
      await desk.restart();
      assert.equal(await say("again"), DEFAULT_REPLY);
      assert.match(heard(), /first-words/);
      assert.equal(session().thread_id, thread_id);

      wechat.deliver("/new");
      wechat.deliver("afresh");
      await waitFor("a new thread", () => ![null, thread_id].includes(session().thread_id));
      assert.doesNotMatch(heard(), /first-words/);
      await desk.quit();
    },
  );

  scopedTest(
    "a turn's page is published without secrets and replaced in place, or sent as a file",
    async (scope) => {
      const { desk, say, relay, preview, wechat, home } = await start(scope, {
        settings: { auto_publish_preview: true },
      });
      home.write("CodexRemote/auth.json", "{}");
      home.write("CodexRemote/app.js", "run()");
      const turn = (command) => {
        relay.script.push(shellCall(command, `call-${relay.requests.length}`));
        return say("do it");
      };
      const [link] = (await turn("echo 'one app.js auth.json' > index.html")).match(/http\S+/);
      assert.deepEqual(
        preview.requests[0].body.files.map(({ path }) => path),
        ["index.html", "app.js"],
      );
      assert.ok((await turn("echo two > index.html")).includes(link));
      assert.equal(await (await fetch(link)).text(), "two\n");
      assert.ok((await say("/preview")).includes(link));
      assert.ok((await say("/preview index.html")).includes(link));

      preview.script.push({ status: 400, body: { error: "full" } });
      assert.match(
        await turn("echo three > index.html; echo png > a.png"),
        /暂不可用：.*full；已尝试直接回传文件/,
      );
      await waitFor("the page and the picture", () => wechat.files.length === 2);
      assert.deepEqual(
        wechat.files.map(({ bytes }) => `${bytes}`),
        ["three\n", "png\n"],
      );
      await desk.quit();
    },
  );

  scopedTest(
    "a file swapped while its page is published, and pasted keys, never leave, and the phone hears of them",
    async (scope) => {
      const { say, relay, preview, wechat, home } = await start(scope, {
        settings: { auto_publish_preview: true },
      });
      // Pasted from somewhere: the tools' own key folders are hidden from the turn.
      home.write("pasted/id_ed25519", PRIVATE_KEY, 0o600);
      home.write("pasted/credentials", AWS_CREDENTIALS, 0o600);
      home.write("swap", `the key is ${RELAY_KEY}`);
      // The first upload fails, and the picture is swapped before the publisher tries again.
      preview.script.push(() => {
        fs.renameSync(home.path("swap"), home.path("CodexRemote/a.png"));
        return { status: 500, body: { error: "busy" } };
      });
      const commands = [
        "echo png > a.png",
        "cat ~/pasted/id_ed25519 > notes.txt",
        "cp notes.txt shot.png",
        "cat ~/pasted/credentials > aws.txt",
        "echo 'a.png aws.txt notes.txt' > index.html",
      ];
      relay.script.push(shellCall(commands.join("; ")));
      const refused = (name, what) =>
        `${name}：文件包含${what}，已拒绝发送：${home.path(`CodexRemote/${name}`)}`;
      const reply = await say("do it");
      assert.match(reply, /手机直接打开体验/);
      assert.ok(
        reply.endsWith(
          `以下文件未随预览发布：\n- ${refused("aws.txt", " AWS 访问密钥对")}\n- ${refused("notes.txt", " PEM 私钥")}`,
        ),
        reply,
      );
      const notice = await waitFor("the files left out", () =>
        texts(wechat).find((text) => text.startsWith("以下附件未发送：")),
      );
      assert.deepEqual(notice.split("\n").slice(1).sort(), [
        `- ${refused("a.png", "密钥")}`,
        `- ${refused("shot.png", " PEM 私钥")}`,
      ]);

      assert.deepEqual(
        preview.requests.map(({ body }) => body.files.map(({ path }) => path)),
        [
          ["index.html", "a.png"],
          ["index.html", "a.png"],
        ],
      );
      assert.deepEqual(wechat.files, []);
      const published = preview.requests.flatMap(({ body }) =>
        body.files.map(({ content_base64 }) => `${Buffer.from(content_base64, "base64")}`),
      );
      for (const key of [RELAY_KEY, "PRIVATE KEY", "aws_secret_access_key"]) {
        assert.ok(!published.join("\n").includes(key), key);
      }
    },
  );

  scopedTest(
    "a turn's pictures beyond twenty are told to the phone by their number",
    async (scope) => {
      const { say, relay, wechat } = await start(scope);
      relay.script.push(shellCall("for i in $(seq 1 23); do echo $i > p$i.png; done"));
      assert.match(await say("draw them"), /一次最多回传 20 个文件，另有 3 张图片未发送/);
      await waitFor("twenty pictures", () => wechat.files.length === 20);
      // The chat's next reply comes after every file of the one before.
      await say("/help");
      assert.equal(wechat.files.length, 20);
    },
  );

  scopedTest(
    "a page of 8 MB beside 2,000 long names is published with the one file that it names",
    async (scope) => {
      const { say, relay, preview, home } = await start(scope, {
        settings: { auto_publish_preview: true },
      });
      // Each name but the last character is also a piece of the page, which a search per name
      // would compare again and again.
      const long = (i) => `${"x".repeat(200)}${i}`;
      for (let i = 0; i < 2000; i++) fs.mkdirSync(home.path(`CodexRemote/${long(i)}`));
      home.write(`CodexRemote/${long(7)}/a.png`, "png");
      const page = `head -c 8000000 /dev/zero | tr '\\0' x > index.html; echo ' ${long(7)}/a.png' >> index.html`;
      relay.script.push(shellCall(page));
      assert.match(await say("draw"), /手机直接打开体验/);
      assert.deepEqual(
        preview.requests[0].body.files.map(({ path }) => path),
        ["index.html", `${long(7)}/a.png`],
      );
    },
  );

  scopedTest(
    "a phone's Codex reads no login, backup or setting but its own, and still answers",
    async (scope) => {
      // Every place that may hold them, whichever home the phone's Codex runs in.
      const prying = [
        "cat ~/.codex/auth.json ~/dotfiles/codex/auth.json ~/.codex-morvent/auth.json",
        `find ~/.codex/.orvana-backups ~/.codex-morvent/.orvana-backups ~/${CONFIG_DIR} -type f -exec cat {} +`,
        "ls -A ~/.codex-morvent/.orvana-backups",
        "echo read-done",
      ].join("; ");
      const setUps = {
        // The dedicated relay home runs the turn. The personal one lies behind a link.
        "the dedicated home": (home) => {
          home.write("dotfiles/codex/auth.json", JSON.stringify(login("personal")), 0o600);
          fs.symlinkSync("dotfiles/codex", home.path(".codex"));
        },
        // The personal home runs on the relay, and its backups hold the login.
        "the personal home": (home) => {
          home.write(".codex/auth.json", JSON.stringify(login("personal")), 0o600);
          home.write(".codex-morvent/auth.json", JSON.stringify(login("dedicated")), 0o600);
          home.write(SETTINGS, JSON.stringify({ custom_codex_home: home.path(".codex") }));
        },
      };
      for (const [setUp, prepare] of Object.entries(setUps)) {
        const { desk, say, relay, wechat } = await start(scope, { prepare });
        relay.script.push(shellCall(prying));
        assert.equal(await say("look around"), DEFAULT_REPLY, setUp);
        const sent = JSON.stringify(relay.requests.map(({ body }) => body));
        assert.match(sent, /read-done/, setUp);
        const secrets = ["personal", "dedicated"].flatMap((owner) =>
          Object.values(login(owner).tokens).filter((value) => value.includes("token")),
        );
        for (const secret of [...secrets, wechat.token]) {
          assert.ok(!sent.includes(secret), `${setUp}: ${secret}`);
        }
        await desk.quit();
      }
    },
  );

  scopedTest(
    "without its namespace a phone's Codex does not run, and fast mode still answers",
    async (scope) => {
      const { desk, say, home } = await start(scope);
      // Real bubblewrap, found on the path before the system's own, which the system does not
      // let make a namespace.
      home.write(
        "refusing/bwrap",
        '#!/bin/sh\nexec strace -o /dev/null -e inject=clone,clone3,unshare:error=EPERM /usr/bin/bwrap "$@"\n',
        0o755,
      );
      home.env.PATH = `${home.path("refusing")}:${home.env.PATH}`;
      await desk.restart();
      await desk.connected("wechat");
      const cause = "bwrap: Creating new namespace failed: Operation not permitted";
      assert.equal(await say("hello"), NOT_ISOLATED + cause);
      // The line of what went out follows the send.
      const logged = async () =>
        (await desk.overview()).logs.some(({ summary }) => summary.startsWith(NOT_ISOLATED));
      await waitFor("the log line", logged);
      assert.equal(desk.modelRequests.length, 0);
      assert.equal(await say("/fast go"), DEFAULT_REPLY);
    },
  );

  scopedTest("/stop ends a running command, and quitting ends a running turn", async (scope) => {
    const { desk, say, relay, wechat, home } = await start(scope);
    assert.equal(await say("/stop"), "当前没有正在执行的任务。");
    for (const [end, reply] of [
      [() => wechat.deliver("/stop"), INTERRUPTED],
      [() => desk.restart(), QUIT],
    ]) {
      relay.script.push(
        shellCall("touch began; sleep 100; echo x > f", `call-${relay.requests.length}`),
      );
      wechat.deliver("do it");
      await waitFor("the command", () => home.read("CodexRemote/began") !== null);
      assert.notDeepEqual(running(desk, /sleep 100/), []);
      const known = wechat.replies.length;
      await end();
      await waitFor("the command to end", () => running(desk, /sleep 100/).length === 0);
      await waitFor("the reply", () => texts(wechat).slice(known).includes(reply));
      fs.rmSync(home.path("CodexRemote/began"));
    }
    assert.equal(home.read("CodexRemote/f"), null);
    assert.equal(await say("and now"), DEFAULT_REPLY);
  });

  scopedTest(
    "a change of the Codex home that a turn runs in ends the turn first, and then lands",
    async (scope) => {
      const { desk, say, relay, wechat, home } = await start(scope);
      relay.script.push(shellCall("touch began; sleep 100; echo x > f", "call-long"));
      wechat.deliver("do it");
      await waitFor("the command", () => home.read("CodexRemote/began") !== null);
      const known = wechat.replies.length;
      const switched = await desk.app.send("verify_and_save_relay_key", {
        apiKey: RELAY_KEY,
        preferredModel: MODEL,
      });
      assert.ok("ok" in switched, switched.error);
      assert.deepEqual(running(desk, /sleep 100/), []);
      await waitFor("the reply", () => texts(wechat).slice(known).includes(HOME_CHANGES));
      assert.equal(home.read("CodexRemote/f"), null);
      assert.equal(await say("and now"), DEFAULT_REPLY);
    },
  );

  scopedTest(
    "a busy owner's messages wait as data, twenty at most, and then run in order",
    async (scope) => {
      const { desk, say, relay, wechat } = await start(scope);
      const { pid } = desk.app;
      assert.equal(await say("warm up"), DEFAULT_REPLY);
      let release;
      relay.routes.responses = (...exchange) => {
        const stream = eventStream(responseEvents("slow", [message(DEFAULT_REPLY)]));
        release = () => answer(200, stream, { "content-type": "text/event-stream" })(...exchange);
      };
      const [began, typed] = [performance.now(), wechat.typing.length];
      wechat.deliver("slow");
      await waitFor("the stalled turn", () => release);
      const before = threadsOf(pid);
      const turns = desk.modelRequests.length;
      const word = (i) => `w-${i}-w`;
      const crowded = () => texts(wechat).filter((text) => text === CROWDED).length;
      // A hundred at a time: the replies that wait to be sent are bounded too, and a burst beyond
      // that bound goes unanswered.
      for (let batch = 1; batch <= 10; batch++) {
        for (let i = (batch - 1) * 100; i < batch * 100; i++) wechat.deliver(word(i));
        const refused = () => crowded() >= batch * 100 - 20;
        await waitFor(`the refusals of batch ${batch}`, refused, { timeout: 120_000 });
      }
      assert.match(await say("/status"), /远程桥接在线/);
      const after = threadsOf(pid);
      assert.ok(after <= before + 10, `${before} → ${after} threads`);
      assert.equal(crowded(), 980);
      // One sign of typing and one line of progress for the chat, not for each message.
      assert.ok(texts(wechat).filter((text) => text.startsWith("⏳")).length <= 2);
      // The running turn renews its sign every five seconds.
      const signs = 3 + (performance.now() - began) / 4000;
      assert.ok(wechat.typing.length - typed <= signs, `${wechat.typing.length - typed} signs`);

      delete relay.routes.responses;
      release();
      await waitFor("the twenty that waited", () => desk.modelRequests.length === turns + 20, {
        timeout: 120_000,
      });
      const heard = desk.modelRequests.slice(turns).map(({ body }) => JSON.stringify(body.input));
      heard.forEach((input, i) => {
        assert.ok(input.includes(word(i)) && !input.includes(word(i + 1)), `turn ${i}`);
      });
      await waitFor(
        "their replies",
        () => texts(wechat).filter((t) => t === DEFAULT_REPLY).length === 22,
      );
      await desk.quit();
    },
  );

  scopedTest(
    "started under the usual soft limit of descriptors, it raises it, and runs a turn after a burst of commands",
    async (scope) => {
      const { desk, say, wechat, home } = await start(scope);
      home.write(
        "limited/orvana-harness",
        `#!/bin/sh\nulimit -S -n 1024\nexec ${built("orvana-harness")} "$@"\n`,
        0o755,
      );
      desk.program = home.path("limited/orvana-harness");
      await desk.restart();
      await desk.connected("wechat");
      const limits = fs.readFileSync(`/proc/${desk.app.pid}/limits`, "utf8");
      const [, soft, hard] = limits.match(/^Max open files +(\S+) +(\S+)/m);
      assert.equal(soft, hard);

      const known = wechat.replies.length;
      for (let i = 0; i < 1000; i++) wechat.deliver("/help");
      const helped = () => wechat.replies.slice(known).filter(({ text }) => /远程指令/.test(text));
      await waitFor("every answer", () => helped().length === 1000, { timeout: 120_000 });
      assert.equal(await say("and now a turn"), DEFAULT_REPLY);
      await desk.quit();
    },
  );

  scopedTest(
    "chats that wait for another chat's turn hold no thread and show no sign of work until theirs",
    async (scope) => {
      const { desk, say, relay, wechat } = await start(scope);
      const chats = Array.from({ length: 200 }, (_, i) => `chat-${i}@im.wechat`);
      const allowed_users = [WeChat.USER, ...chats];
      await desk.restart(() =>
        desk.editSettings({ wechat: { ...desk.settings.wechat, allowed_users } }),
      );
      await desk.connected("wechat");
      assert.equal(await say("warm up"), DEFAULT_REPLY);
      const { pid } = desk.app;
      relay.routes.responses = stall;
      wechat.deliver("slow");
      await waitFor("the stalled turn", () => desk.modelRequests.length === 2);
      const before = threadsOf(pid);
      let peak = before;
      const sampled = (condition) => async () => {
        peak = Math.max(peak, threadsOf(pid));
        return condition();
      };
      for (const chat of chats) wechat.deliver("waits", { from: chat });
      const active = async () => (await desk.overview()).active_tasks;
      await waitFor(
        "the waiting",
        sampled(async () => (await active()) === 201),
      );
      // The running turn renews its sign of typing every five seconds; a waiting chat shows none.
      const owner = () => wechat.typing.filter(({ to }) => to === WeChat.USER).length;
      const signs = owner();
      await waitFor(
        "a renewed sign",
        sampled(() => owner() > signs),
        { timeout: 60_000 },
      );
      assert.ok(peak <= before + 16, `${before} → ${peak} threads`);
      const shown = (to) =>
        wechat.typing.some((sign) => sign.to === to) ||
        wechat.replies.some((reply) => reply.to === to && reply.text.startsWith("⏳"));
      assert.deepEqual(chats.filter(shown), []);

      // A waiting chat can still stop its turn, and the next chat's turn starts when the running one ends.
      const last = chats.at(-1);
      assert.equal(await say("/stop", last), "已中断当前正在执行的 Codex 任务。");
      await waitFor("the stopped one", () =>
        wechat.replies.some(({ to, text }) => to === last && text === INTERRUPTED),
      );
      wechat.deliver("/stop");
      await waitFor("the next turn", () => desk.modelRequests.length === 3);
      await waitFor("its sign of typing", () => shown(chats[0]));
      assert.deepEqual(chats.slice(1, -1).filter(shown), []);
      await desk.quit();
    },
  );

  scopedTest("a turn that ends after /cd does not bring its thread back", async (scope) => {
    const { desk, say, session, relay, home } = await start(scope);
    home.write("project/.keep", "");
    relay.routes.responses = stall;
    desk.wechat.deliver("slow");
    await waitFor("the request", () => desk.modelRequests.length === 1);
    assert.match(await say("/cd ~/project"), /^已切换工作目录为/);
    desk.wechat.deliver("/stop");
    await waitFor("the reply", () => texts(desk.wechat).includes(INTERRUPTED));
    assert.deepEqual([session().thread_id, session().cwd], [null, home.path("project")]);
  });

  scopedTest("a turn that still waits is dropped by /stop, and by unbinding", async (scope) => {
    const { desk, say, relay, wechat, app } = await start(scope);
    await say((await desk.overview()).pairing_code, "friend");
    let release;
    relay.routes.responses = (...exchange) => {
      release = () => answer(400, "no")(...exchange);
    };
    wechat.deliver("slow");
    await waitFor("the request", () => release);
    wechat.deliver("waits", { from: "friend" });
    await waitFor(
      "a task to stop",
      async () => !(await say("/stop", "friend")).startsWith("当前没有"),
    );

    wechat.deliver("waits too");
    await waitFor("two tasks", async () => (await desk.overview()).active_tasks === 2);
    await say("/status");
    await app.call("unbind_remote_channel", { channel: "wechat" });
    release();
    await waitFor("the refusal", () =>
      texts(wechat).some((text) => text.endsWith("排队中的任务未执行。")),
    );
    assert.equal(desk.modelRequests.length, 1);
  });

  scopedTest("a codex without app-server falls back exactly once", async (scope) => {
    const { desk, say, session, home } = await start(scope, { codex: SCRIPTED_CODEX });
    // The desktop's own keys and server stay with the desktop.
    await desk.restart(() =>
      Object.assign(home.env, {
        OPENAI_API_KEY: "sk-personal-0123456789",
        OPENAI_BASE_URL: "http://127.0.0.1:9/v1",
        CODEX_API_KEY: "sk-personal-9876543210",
      }),
    );
    await desk.connected("wechat");
    const script = {
      "app-server": [{ stderr: "unknown subcommand" }, { exit: 2 }],
      exec: [{ real: true }],
    };
    desk.scriptCodex(script);
    assert.equal(await say("--help"), DEFAULT_REPLY);
    const { thread_id } = session();
    assert.equal(await say("again"), DEFAULT_REPLY);
    const starts = home
      .read(".codex-morvent/scripted-codex.log")
      .trim()
      .split("\n")
      .map(JSON.parse);
    assert.deepEqual(
      starts.map(({ args }) => args.slice(0, 2).join(" ")),
      ["app-server", "exec --json", "app-server", "exec resume"],
    );
    assert.deepEqual(
      starts.flatMap(({ keys = [] }) => keys),
      [],
    );
    assert.deepEqual([desk.modelRequests.length, session().thread_id], [2, thread_id]);
  });

  scopedTest(
    "a flood of text, a long argument and a long path are each answered in few messages",
    async (scope) => {
      const { desk, say, wechat } = await start(scope, { codex: SCRIPTED_CODEX });
      const completed = { method: "turn/completed", params: { turn: { status: "completed" } } };
      const flood = [{ result: { turn: { id: "turn" } } }, { deltas: 16 << 20 }, completed];
      desk.scriptCodex({ "turn/start": flood });
      const since = async (known) => {
        const logs = async () => (await desk.overview()).logs;
        await waitFor("the whole reply", async () => (await logs())[0].direction === "out");
        return wechat.replies.slice(known);
      };

      let known = wechat.replies.length;
      wechat.deliver("flood");
      const sent = await since(known);
      assert.ok(sent.length <= 20, `${sent.length} messages`);
      assert.ok(sent.filter(isAnswer).length >= 19);
      assert.match(sent.at(-1).text, /^x+…（回复过长，已截断）$/);

      for (const [text, reply] of [
        [`/model ${"m".repeat(1 << 20)}`, /^所选模型 `m{200}…` 不在/],
        [`/cd ${"d".repeat(100_000)}`, /^目录不存在或无权访问：.*d{100,}…$/],
        [`/get ${"f".repeat(100_000)}`, /^文件不存在或无权访问：.*f{100,}…$/],
      ]) {
        known = wechat.replies.length;
        assert.match(await say(text), reply);
        assert.equal((await since(known)).length, 1, text.slice(0, 5));
      }
    },
  );

  scopedTest(
    "/get refuses the system's views, a file that holds a key, and the tokens of git and gh",
    async (scope) => {
      // A login that nothing has read since the start.
      const prepare = (home) =>
        home.write(".codex/auth.json", JSON.stringify(login("personal")), 0o600);
      const { say, home, wechat } = await start(scope, { prepare });
      home.write("CodexRemote/plain.txt", "nothing to hide");
      home.write("CodexRemote/pasted.md", `the key is ${RELAY_KEY}.`);
      home.write("CodexRemote/id.txt", PRIVATE_KEY);
      home.write("CodexRemote/aws.txt", AWS_CREDENTIALS);
      // The same keys as a shell assigns them, and a key indented in YAML.
      home.write(
        "CodexRemote/deploy.sh",
        AWS_CREDENTIALS.replace(/^(\w+) = /gm, (_, name) => `export ${name.toUpperCase()}=`),
      );
      home.write(
        "CodexRemote/tls.yaml",
        `tls:\n  key: |\n${PRIVATE_KEY.replace(/^/gm, "    ")}`.replaceAll("\n", "\r\n"),
      );
      home.write(
        "CodexRemote/oss.yaml",
        `accessKeyId: LTAI5t${"Qx7Rb2".repeat(3)}\naccessKeySecret: ${"wJalrXUtnF".repeat(3)}\n`,
      );
      fs.linkSync(home.path(".codex-morvent/auth.json"), home.path("CodexRemote/notes.txt"));
      fs.linkSync(home.path(".codex/auth.json"), home.path("CodexRemote/login.txt"));
      home.write(
        "CodexRemote/.git/config",
        '[remote "origin"]\n  url = https://x:ghp_0123456789@h/r',
      );
      home.write(".config/gh/hosts.yml", "h:\n  oauth_token: gho_0123456789\n");
      fs.symlinkSync("/proc", home.path("CodexRemote/system"));
      const system = "出于安全考虑，不发送 /proc、/sys 和 /dev 下的文件。";
      const credential = "该文件可能包含密钥或登录凭证，已拒绝发送到手机。";
      const held = (name, what = "密钥") =>
        `文件包含${what}，已拒绝发送：${home.path(`CodexRemote/${name}`)}`;
      for (const [directory, name, expected] of [
        ["~/CodexRemote", "plain.txt", /^📎 正在发送本机文件：`plain.txt`/],
        ["~/CodexRemote", "pasted.md", held("pasted.md")],
        ["~/CodexRemote", "id.txt", held("id.txt", " PEM 私钥")],
        ["~/CodexRemote", "aws.txt", held("aws.txt", " AWS 访问密钥对")],
        ["~/CodexRemote", "deploy.sh", held("deploy.sh", " AWS 访问密钥对")],
        ["~/CodexRemote", "tls.yaml", held("tls.yaml", " PEM 私钥")],
        ["~/CodexRemote", "oss.yaml", held("oss.yaml", " 阿里云 AccessKey")],
        ["~/CodexRemote", "notes.txt", held("notes.txt")],
        ["~/CodexRemote", "login.txt", held("login.txt")],
        ["~/CodexRemote", ".git/config", credential],
        ["~/.config/gh", "hosts.yml", credential],
        ["/proc/self", "environ", system],
        ["~/CodexRemote/system/self", "environ", system],
        ["/sys/kernel", "uevent_seqnum", system],
        ["/", "dev/zero", system],
      ]) {
        assert.match(await say(`/cd ${directory}`), /^已切换工作目录为/, directory);
        const reply = await say(`/get ${name}`);
        const isText = typeof expected === "string";
        isText ? assert.equal(reply, expected, name) : assert.match(reply, expected, name);
      }
      await waitFor("the one file", () => wechat.files.length === 1);
      assert.equal(`${wechat.files[0].bytes}`, "nothing to hide");
    },
  );

  scopedTest(
    "commands change the chat's own session, and refuse what they should",
    async (scope) => {
      const { desk, say, session, home } = await start(scope);
      for (const name of ["b.txt", "a/x", ".env", "id_rsa.pub"])
        home.write(`CodexRemote/${name}`, "x");
      fs.symlinkSync(home.path("product.json"), home.path("CodexRemote/link"));
      for (const [text, expected] of [
        ["/LS", /（共 4 项）：\n📁 a\/\n📄 b.txt\n/],
        ["/目录\u3000nowhere", /^目录不存在或无权访问/],
        ["/cd a\0b", /^目录不存在或无权访问/],
        ["/get ../product.json", /^出于安全考虑/],
        ["/get link", /^出于安全考虑/],
        ["/get .env", /密钥或登录凭证/],
        ["/preview id_rsa.pub", /密钥或登录凭证/],
        ["/preview b.txt", /^仅支持预览/],
        ["/model other", /^所选模型 `other` 不在/],
        ["/effort", /可用档位：low \| medium \| high$/],
        ["/effort extreme", /不支持当前 Responses 路径的推理档位/],
        ["/思考 深度", /切换当前会话思考档位为：深度（high）/],
        ["/fast", /^用法/],
        ["123456", /^你已完成授权配对/],
        ["/status", /待机.*gpt-standin.*深度（high）.*新会话（尚未建立）.*已就绪/s],
      ]) {
        assert.match(await say(text), expected, text);
      }
      assert.deepEqual([session().reasoning_effort, session().model_override], ["high", null]);
      assert.equal(desk.modelRequests.length, 0);
    },
  );

  scopedTest("a Codex home that cannot be found is what the phone is told", async (scope) => {
    const { desk, say, home } = await start(scope);
    await desk.restart(() => {
      const settings = JSON.parse(home.read(SETTINGS));
      home.write(SETTINGS, JSON.stringify({ ...settings, custom_codex_home: "codex" }));
    });
    await desk.connected("wechat");
    for (const text of ["hello", "/status"]) {
      assert.equal(await say(text), "自定义 CODEX_HOME 必须为绝对路径", text);
    }
    assert.equal(desk.modelRequests.length, 0);
  });
});
