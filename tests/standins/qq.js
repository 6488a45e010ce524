// The QQ bot platform and its gateway.

import assert from "node:assert/strict";
import { Service } from "./service.js";

export class Qq extends Service {
  static USER = "QQ-OWNER/OPENID";
  appId = "102000001";
  appSecret = "qq-app-secret";
  /** How many tokens have been handed out. Only the last one is good at the gateway. */
  tokens = 0;
  /** `{ to, text, number, isGroup }` for each chunk. */
  replies = [];
  #delivered = new Set();
  #identified = new WeakSet();
  #sequence = 0;

  get product() {
    return { qq_token_url: `${this.origin}/app/getAppAccessToken`, qq_api_url: this.origin };
  }

  get settings() {
    const login = { app_id: this.appId, app_secret: this.appSecret };
    return { enabled: true, ...login, allowed_users: [Qq.USER] };
  }

  /** Gives the message's id. */
  deliver(content, { from = Qq.USER, id = `message-${this.#delivered.size}`, group } = {}) {
    this.#delivered.add(id);
    const [t, origin] = group
      ? ["GROUP_AT_MESSAGE_CREATE", { group_openid: group, author: { member_openid: from } }]
      : ["C2C_MESSAGE_CREATE", { author: { user_openid: from } }];
    this.send({ op: 0, s: ++this.#sequence, t, d: { id, content, ...origin } });
    return id;
  }

  get isListening() {
    return [...this.sockets].some((socket) => this.#identified.has(socket));
  }

  accept(socket) {
    const say = (payload) => socket.send(JSON.stringify(payload));
    const read = ({ op, d }) => {
      if (op === 1) return say({ op: 11 });
      assert.equal(op, 2);
      assert.deepEqual([d.intents, d.shard], [1 << 25, [0, 1]]);
      if (d.token !== `QQBot qq-token-secret-${this.tokens}`) return socket.close(4004);
      this.#identified.add(socket);
      say({ op: 0, s: ++this.#sequence, t: "READY", d: {} });
    };
    socket.on("message", (text) => this.guard(() => read(JSON.parse(text))));
    say({ op: 10, d: { heartbeat_interval: 1 } });
  }

  routes = {
    "POST /app/getAppAccessToken": ({ json }) =>
      json.appId === this.appId && json.clientSecret === this.appSecret
        ? { access_token: `qq-token-secret-${++this.tokens}`, expires_in: "7200" }
        : { code: 100016, message: "invalid appid or secret" },
    "GET /gateway": ({ headers }) => {
      assert.match(headers.authorization, /^QQBot qq-token-secret-/);
      return { url: `${this.socketOrigin}/websocket` };
    },
    "POST /v2/*/*/messages": ({ headers, json }, _response, kind, to) => {
      assert.match(headers.authorization, /^QQBot qq-token-secret-/);
      assert.ok(this.#delivered.has(json.msg_id) && json.msg_type === 0);
      assert.ok([...json.content].length <= 1400);
      this.replies.push({
        to,
        text: json.content,
        number: json.msg_seq,
        isGroup: kind === "groups",
      });
      return {};
    },
  };
}
