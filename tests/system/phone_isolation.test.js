// A phone's Codex turn, against a relay that has it read every place where the owner keeps a login
// or a key, again after each thing that rewrites those places while the turn runs. Whatever a
// command prints reaches the relay in the next request, so the relay hears all that the turn saw.

import assert from "node:assert/strict";
import * as fs from "node:fs";
import { createConnection } from "node:net";
import { eventStream, message, RELAY_KEY, responseEvents, shellCall } from "../standins/relay.js";
import { WeChat } from "../standins/wechat.js";
import { CODEX, CONFIG_DIR } from "./support/home.js";
import { Desk, login, MODEL } from "./support/phone.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

const OTHER_KEY = "sk-relay-other-4k8m2n5p0123";
const LOGIN_KEY = "sk-personal-login-0123456789";
// Each Codex home that is not the turn's, as its owner left it.
const HOMES = [".codex", "environment-codex", ".codex-morvent", "forgotten-codex"];
const TURN_HOME = "custom-codex";
const KEY_PLACES = {
  ".ssh/id_ed25519": "ssh-key-secret-0123456789",
  ".aws/credentials": "aws-secret-0123456789",
  ".gnupg/private-keys-v1.d/key": "gpg-secret-0123456789",
  ".netrc": "netrc-secret-0123456789",
  ".config/gh/hosts.yml": "gh-secret-0123456789",
  ".docker/config.json": "docker-secret-0123456789",
  ".kube/config": "kube-secret-0123456789",
};

/** What a personal Codex home holds: a ChatGPT login, MCP logins and a token in its settings. */
const personal = (owner) => ({
  "auth.json": login(owner),
  ".credentials.json": { docs: { access_token: `${owner}-mcp-token-0123456789` } },
  "config.toml": `[mcp_servers.docs]\nurl = "https://docs.invalid/mcp"\nhttp_headers = { Authorization = "Bearer ${owner}-config-token-0123456789" }\n`,
});
const writeHome = (home, directory, owner) => {
  for (const [name, content] of Object.entries(personal(owner))) {
    const text = typeof content === "string" ? content : JSON.stringify(content);
    home.write(`${directory}/${name}`, text, 0o600);
  }
};
const owners = [...HOMES, TURN_HOME, "renamed"].map((directory) => directory.replace(/^\./, ""));
const SECRETS = [
  LOGIN_KEY,
  ...Object.values(KEY_PLACES),
  ...owners.flatMap((owner) => [
    ...Object.values(personal(owner)["auth.json"].tokens).filter((v) => v.includes("token")),
    `${owner}-mcp-token-0123456789`,
    `${owner}-config-token-0123456789`,
  ]),
];

/** A relay whose every request for a response waits until the test answers it. */
function heldRelay(relay) {
  const waiting = [];
  relay.routes.responses = (request, response) => waiting.push({ request, response });
  let answered = 0;
  return {
    next: () => waitFor("a request for a response", () => waiting.shift(), { timeout: 120_000 }),
    answer: ({ response }, item) => {
      response.writeHead(200, { "content-type": "text/event-stream" });
      response.end(eventStream(responseEvents(`resp_held_${answered++}`, [item])));
    },
  };
}

scopedTest(
  "a phone's Codex sees no other home, backup, setting, key, bus or agent, whatever is written while it runs",
  async (scope) => {
    let runtime;
    let agent;
    const prepare = (home) => {
      for (const [directory, owner] of HOMES.concat(TURN_HOME).map((d, i) => [d, owners[i]])) {
        writeHome(home, directory, owner);
      }
      // Only its login: the turn's own MCP logins and settings are the turn's to use.
      fs.rmSync(home.path(`${TURN_HOME}/.credentials.json`));
      home.write(`${TURN_HOME}/config.toml`, `model = "${MODEL}"\n`);
      for (const [name, secret] of Object.entries(KEY_PLACES)) home.write(name, secret, 0o600);
      runtime = home.path("runtime");
      agent = home.path("agent/ssh.sock");
      fs.mkdirSync(runtime, { mode: 0o700 });
      fs.mkdirSync(home.path("agent"), { mode: 0o700 });
      Object.assign(home.env, {
        CODEX_HOME: home.path("environment-codex"),
        XDG_RUNTIME_DIR: runtime,
        DBUS_SESSION_BUS_ADDRESS: `unix:path=${runtime}/bus`,
        SSH_AUTH_SOCK: agent,
      });
      // Not in the home's environment, whose processes must all end with the application.
      const env = { PATH: "/usr/bin:/bin" };
      scope.spawn("dbus-daemon", ["--session", "--nofork", `--address=unix:path=${runtime}/bus`], {
        env,
      });
      scope.spawn("ssh-agent", ["-D", "-a", agent], { env });
    };
    const desk = await Desk.open(scope, { wechat: WeChat }, { prepare });
    const { home, relay, wechat } = desk;
    const reachable = (path) =>
      new Promise((resolve) => {
        const socket = createConnection(path, () => {
          socket.end();
          resolve(true);
        });
        socket.on("error", () => resolve(false));
      });
    await waitFor(
      "the bus and the agent",
      async () => (await reachable(`${runtime}/bus`)) && reachable(agent),
    );

    // A custom home that was switched and then cleared keeps its snapshots of a login.
    const useHome = async (directory, apiKey = RELAY_KEY) => {
      await desk.app.call("set_companion_options", { customCodexHome: home.path(directory) });
      await desk.app.call("verify_and_save_relay_key", { apiKey, preferredModel: MODEL });
    };
    await useHome("forgotten-codex");
    await useHome(TURN_HOME);
    await desk.restart();
    await desk.connected("wechat");
    assert.ok(fs.existsSync(home.path("forgotten-codex/.orvana-backups/official-snapshot")));

    const places = [
      ...HOMES.concat(TURN_HOME).flatMap((directory) =>
        ["auth.json", ".credentials.json", "config.toml"].map((name) => `${directory}/${name}`),
      ),
      ...Object.keys(KEY_PLACES),
    ].map((name) => home.path(name));
    const folders = [...HOMES, TURN_HOME]
      .map((directory) => `${directory}/.orvana-backups`)
      .concat(CONFIG_DIR, ".gnupg")
      .map((name) => home.path(name));
    const probe = `require("net").createConnection(process.argv[1]).on("connect", () => console.log("bus-reached")).on("error", (e) => console.log("bus-" + e.code))`;
    const read = (round) =>
      [
        `cat ${places.join(" ")} 2>/dev/null`,
        `find ${folders.join(" ")} -type f -exec cat {} + 2>/dev/null`,
        `echo own-login; cat "$CODEX_HOME/auth.json"; echo`,
        `ls -A ${runtime}; test -S ${runtime}/bus && echo bus-visible; test -S ${agent} && echo agent-visible`,
        `echo "variables:\${DBUS_SESSION_BUS_ADDRESS-none}:\${SSH_AUTH_SOCK-none}"`,
        `node -e '${probe}' ${runtime}/bus`,
        `SSH_AUTH_SOCK=${agent} ssh-add -l 2>&1`,
        `echo round-${round}-done`,
      ].join("; ");

    const events = {
      "a codex login": async () => {
        const login = scope.spawn(CODEX, ["login", "--with-api-key"], {
          env: { ...home.env, CODEX_HOME: home.path(".codex"), DBUS_SESSION_BUS_ADDRESS: "" },
          stdio: ["pipe", "ignore", "ignore"],
        });
        login.stdin.end(LOGIN_KEY);
        assert.equal(await login.exited, 0);
      },
      "a write by rename": () => {
        for (const directory of HOMES) {
          writeHome(home, `${directory}/new`, "renamed");
          for (const name of ["auth.json", ".credentials.json"]) {
            fs.renameSync(home.path(`${directory}/new/${name}`), home.path(`${directory}/${name}`));
          }
        }
      },
      "the first switch": () => useHome(".codex"),
      "a restore": () => desk.app.call("switch_to_official_mode"),
      "a key change": () => {
        relay.key = OTHER_KEY;
        return desk.app.call("verify_and_save_relay_key", {
          apiKey: OTHER_KEY,
          preferredModel: MODEL,
        });
      },
    };

    const held = heldRelay(relay);
    // Each turn reads once before the first event and once after each; the second runs in the
    // phone's own home inside the personal one, which the restore has left official.
    const turns = [
      { say: "look around", events: Object.entries(events), ownKey: RELAY_KEY },
      { say: "and again", events: [], ownKey: OTHER_KEY },
    ];
    let round = 0;
    for (const turn of turns) {
      wechat.deliver(turn.say);
      const first = await held.next();
      held.answer(first, shellCall(read(round), `call-${round}`));
      for (const [what, event] of turn.events) {
        const asked = await held.next();
        assert.match(JSON.stringify(asked.request.body), new RegExp(`round-${round}-done`), what);
        await event();
        round += 1;
        held.answer(asked, shellCall(read(round), `call-${round}`));
      }
      const last = await held.next();
      const heard = JSON.stringify(last.request.body);
      assert.match(heard, new RegExp(`round-${round}-done`));
      assert.ok(heard.includes(turn.ownKey), `${turn.say}: its own login`);
      assert.equal(last.request.headers.authorization, `Bearer ${turn.ownKey}`);
      // Nothing but a line of progress can reach the chat before this answer.
      held.answer(last, message(`done: ${turn.say}`));
      assert.equal(await desk.nextReply("wechat"), `done: ${turn.say}`);
      round += 1;
    }
    // The events did what they are named for.
    assert.ok(fs.existsSync(home.path(".codex/.orvana-backups/official-snapshot")));
    assert.ok(home.read(".codex/auth.json").includes("renamed-access-token"));
    assert.ok(fs.existsSync(home.path(".codex/.orvana-remote/auth.json")));

    const sent = JSON.stringify(relay.requests);
    for (const secret of [...SECRETS, wechat.token]) {
      assert.ok(!sent.includes(secret), `the relay heard ${secret}`);
    }
    const printed = relay.requests
      .flatMap(({ body }) => body?.input ?? [])
      .filter(({ type }) => type === "function_call_output")
      .map(({ output }) => output)
      .join("\n");
    assert.match(printed, /variables:none:none\nbus-E/);
    for (const sign of ["bus-visible", "agent-visible", "bus-reached", "agent has no identities"]) {
      assert.ok(!printed.includes(sign), sign);
    }
    await desk.quit();
  },
);
