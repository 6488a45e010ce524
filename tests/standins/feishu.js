// The Feishu open platform, its accounts service and its long connection.

import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { setTimeout as sleep } from "node:timers/promises";
import { Service } from "./service.js";

// Frames go through the platform's own codec, which registers itself when the SDK is loaded.
const require = createRequire(import.meta.url);
require("@larksuiteoapi/node-sdk");
const protobuf = require("protobufjs/minimal");
protobuf.util.Long = require("long");
protobuf.configure();
const { Frame } = protobuf.roots.default.pbbp2;

const SERVICE = 7;
const TOKEN = "feishu-tenant-token-secret";

export class Feishu extends Service {
  static USER = "ou_feishu_owner";
  appId = "cli_feishu_app";
  appSecret = "feishu-app-secret";
  qrUrl = "https://feishu.test/register?user_code=AB-12";
  /** What the registration's poll answers. */
  registration = { error: "authorization_pending" };
  /** When each poll of the registration came. */
  registrationPolls = [];
  /** The long connection's address, in place of its own. */
  endpoint = null;
  /** How long a progress card takes to be applied, in milliseconds. */
  progressDelay = 0;
  /** `{ to, text }` for each text and each final card. */
  replies = [];
  /** For each card the `{ title, text }` that it has shown, in order. */
  cards = [];
  /** The ids of the frames that were sent and not yet acknowledged. */
  unacknowledged = new Set();
  #nextId = 0;
  #nextFrame = protobuf.util.Long.fromString("18446744073709000000", true);

  get product() {
    return { feishu_api_url: this.origin, feishu_accounts_url: this.origin };
  }

  get settings() {
    const login = { app_id: this.appId, app_secret: this.appSecret };
    return { enabled: true, ...login, allowed_users: [Feishu.USER] };
  }

  approve() {
    const user_info = { open_id: Feishu.USER };
    this.registration = { client_id: this.appId, client_secret: this.appSecret, user_info };
  }

  /** Sends the event in that many fragments, the last one first. Gives its id. */
  deliver(
    text,
    { from = Feishu.USER, id = `event-${this.#nextId++}`, fragments = 1, mentions } = {},
  ) {
    const content = JSON.stringify({ text });
    const message = { chat_id: `oc_${from}`, message_type: "text", content, mentions };
    const event = { sender: { sender_type: "user", sender_id: { open_id: from } }, message };
    const header = { event_type: "im.message.receive_v1", event_id: id };
    const payload = Buffer.from(JSON.stringify({ header, event }));
    const size = Math.ceil(payload.length / fragments);
    for (let seq = fragments - 1; seq >= 0; seq--) {
      this.sendFrame(
        { message_id: id, sum: fragments, seq },
        payload.subarray(seq * size, (seq + 1) * size),
      );
    }
    return id;
  }

  sendFrame(fields, payload) {
    const SeqID = this.#nextFrame;
    this.#nextFrame = SeqID.add(1);
    this.unacknowledged.add(SeqID.toString());
    const headers = Object.entries(fields).map(([key, value]) => ({ key, value: `${value}` }));
    this.send(
      Frame.encode({ SeqID, LogID: 0, service: SERVICE, method: 1, headers, payload }).finish(),
    );
  }

  get isListening() {
    return this.sockets.size > 0;
  }

  accept(socket, url) {
    assert.equal(url.searchParams.get("ticket"), "feishu-ticket-secret");
    socket.on("message", (bytes) => this.guard(() => this.#read(socket, Frame.decode(bytes))));
  }

  #read(socket, frame) {
    assert.equal(frame.service, SERVICE);
    if (frame.method === 0) {
      assert.deepEqual({ ...frame.headers[0] }, { key: "type", value: "ping" });
      return socket.send(
        Frame.encode({ ...frame, headers: [{ key: "type", value: "pong" }] }).finish(),
      );
    }
    assert.equal(frame.headers.at(-1).key, "biz_rt");
    assert.equal(`${Buffer.from(frame.payload)}`, '{"code":200}');
    assert.ok(this.unacknowledged.delete(frame.SeqID.toString()));
  }

  routes = {
    "POST /callback/ws/endpoint": ({ headers, json }) => {
      assert.equal(headers.locale, "zh");
      if (json.AppID !== this.appId || json.AppSecret !== this.appSecret)
        return { code: 514, msg: "bad app" };
      const own = `${this.socketOrigin}/ws/v2?service_id=${SERVICE}&ticket=feishu-ticket-secret`;
      return { code: 0, data: { URL: this.endpoint ?? own, ClientConfig: { PingInterval: 1 } } };
    },
    "POST /open-apis/auth/v3/tenant_access_token/internal": ({ json }) => {
      assert.deepEqual(json, { app_id: this.appId, app_secret: this.appSecret });
      return { code: 0, tenant_access_token: TOKEN, expire: 7200 };
    },
    "POST /open-apis/im/v1/messages": (request) => this.#create(request),
    "PATCH /open-apis/im/v1/messages/*": (request, _response, id) => this.#update(request, id),
    "POST /oauth/v1/app/registration": (request, response) => this.#register(request, response),
  };

  #content({ headers, json }) {
    assert.equal(headers.authorization, `Bearer ${TOKEN}`);
    const content = JSON.parse(json.content);
    if (json.msg_type === "text") return content;
    assert.equal(json.msg_type, "interactive");
    return { title: content.header.title.content, text: content.elements[0].content };
  }

  #create(request) {
    assert.equal(request.url.search, "?receive_id_type=chat_id");
    const to = request.json.receive_id.replace("oc_", "");
    const content = this.#content(request);
    if (!content.title) this.replies.push({ to, text: content.text });
    else this.cards.push(Object.assign([content], { to }));
    return { code: 0, data: { message_id: `om/${this.cards.length - 1}` } };
  }

  async #update(request, id) {
    const card = this.cards[id.replace("om/", "")];
    const content = this.#content(request);
    if (content.title === "✅ Codex 回复") this.replies.push({ to: card.to, text: content.text });
    else await sleep(this.progressDelay);
    card.push(content);
    return { code: 0 };
  }

  #register({ headers, body }, response) {
    assert.equal(headers["content-type"], "application/x-www-form-urlencoded");
    if (`${body}` === "action=poll&device_code=device%2B1") {
      this.registrationPolls.push(performance.now());
      if (this.registration.error) response.statusCode = 400;
      return this.registration;
    }
    assert.equal(
      `${body}`,
      "action=begin&archetype=PersonalAgent&auth_method=client_secret&request_user_info=open_id",
    );
    return {
      device_code: "device+1",
      user_code: "AB-12",
      verification_uri_complete: this.qrUrl,
      interval: 1,
    };
  }
}
