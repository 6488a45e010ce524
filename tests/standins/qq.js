// QQ's bot API and gateway.

import assert from "node:assert/strict";
import { SocketService, Status } from "./socket_service.js";

const TOKEN_PREFIX = "standin-qq-token-";

/**
 * A connection's fate may also be "mute" (silent once it is ready), or "invalid-session" or
 * "close-4004", which refuse its Identify and revoke the token.
 */
export class Qq extends SocketService {
  credentials = { appId: "102000001", appSecret: "standin-qq-secret" };
  /** What must never be shown. */
  secrets = [this.credentials.appSecret, TOKEN_PREFIX];
  /** In milliseconds. */
  heartbeatInterval = 41_250;
  /** In place of this service's own. */
  gatewayUrl = null;
  /** The bot's messages, as `{ to, text, id, number }`; `to` is "users/…" or "groups/…". */
  replies = [];
  /** False refuses a reply. */
  accepts = (_reply) => true;
  /** The sequence number in each heartbeat. */
  heartbeats = [];
  tokensIssued = 0;
  #tokens = new Set();
  #delivered = new Set();

  routes = {
    "POST /app/getAppAccessToken": ({ headers, body }) => {
      assert.equal(headers.authorization, undefined);
      const { appId, appSecret } = this.credentials;
      if (body.appId !== appId || body.clientSecret !== appSecret) {
        return { code: 100016, message: "invalid appid or secret" };
      }
      const token = TOKEN_PREFIX + ++this.tokensIssued;
      this.#tokens.add(`QQBot ${token}`);
      return { access_token: token, expires_in: "7200" };
    },
    "GET /gateway": ({ headers }) => {
      if (!this.#tokens.has(headers.authorization)) return new Status(401);
      return { url: this.gatewayUrl ?? `${this.socketOrigin}/websocket` };
    },
    "POST /v2/(users|groups)/([^/?]+)/messages": ({ headers, body }, kind, openid) => {
      if (!this.#tokens.has(headers.authorization)) return new Status(401);
      const { content: text, msg_id: id, msg_seq: number, ...rest } = body;
      assert.deepEqual(rest, { msg_type: 0 });
      assert.ok(this.#delivered.has(id), "a reply names its message");
      const reply = { to: `${kind}/${decodeURIComponent(openid)}`, text, id, number };
      if (!this.accepts(reply)) return new Status(429, { message: "slow down" });
      return { id: `reply-${this.replies.push(reply)}` };
    },
  };

  /** The product settings that lead here. */
  get product() {
    return { qq_token_url: `${this.origin}/app/getAppAccessToken`, qq_api_url: this.origin };
  }

  /** Sends a private message, or one in a `group`, and gives its id. */
  deliver(from, content, { id = `message-${this.#delivered.size}`, group } = {}) {
    this.#delivered.add(id);
    const author = { id: "unused", [group ? "member_openid" : "user_openid"]: from };
    const type = group ? "GROUP_AT_MESSAGE_CREATE" : "C2C_MESSAGE_CREATE";
    dispatch(this.socket, type, { id, content, author, group_openid: group });
    return id;
  }

  greet(socket) {
    assert.equal(socket.request.url, "/websocket");
    socket.sequence = 0;
    send(socket, { op: 10, d: { heartbeat_interval: this.heartbeatInterval } });
  }

  hear(socket, data, isBinary) {
    assert.ok(!isBinary);
    const { op, d } = JSON.parse(data);
    if (op === 2) return this.#identify(socket, d);
    assert.equal(op, 1);
    assert.ok(d === null || (d >= 1 && d <= socket.sequence), "a number of this connection");
    this.heartbeats.push(d);
    send(socket, { op: 11 });
  }

  #identify(socket, { token, ...rest }) {
    const properties = { $browser: "orvana", $device: "orvana", $os: "macos" };
    assert.deepEqual(rest, { intents: 1 << 25, properties, shard: [0, 1] });
    if (["invalid-session", "close-4004"].includes(socket.fate)) this.#tokens.delete(token);
    if (socket.fate === "invalid-session") return send(socket, { op: 9, d: false });
    if (!this.#tokens.has(token)) return socket.close(4004);
    dispatch(socket, "READY", { session_id: "session" });
    if (socket.fate === "mute") socket.pause();
  }
}

const send = (socket, payload) => socket.send(JSON.stringify(payload));
const dispatch = (socket, t, d) => send(socket, { op: 0, s: ++socket.sequence, t, d });
