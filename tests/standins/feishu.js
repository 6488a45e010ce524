// Feishu's open platform, accounts service and long connection. Frames go through the codec of the
// official SDK, which refuses what the platform would.

import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { SocketService, Status } from "./socket_service.js";

const require = createRequire(import.meta.url);
require("@larksuiteoapi/node-sdk");
const protobuf = require("protobufjs/minimal");
const Long = require("long");
protobuf.util.Long = Long;
protobuf.configure();
const { Frame } = protobuf.roots.default.pbbp2;

const SERVICE = 7;
const TOKEN = "t-standin-tenant-token";
const TICKET = "standin-ticket";
const DEVICE_CODE = "device code&=1";
// More than a double holds.
const FIRST_ID = Long.fromString("18446744073709000001", true);

const plain = (frame) => Frame.toObject(frame, { longs: String, bytes: String });

function readCard(content) {
  const { config, header, elements } = JSON.parse(content);
  assert.deepEqual(config, { update_multi: true, wide_screen_mode: true });
  assert.deepEqual([header.title.tag, ...elements.map((e) => e.tag)], ["plain_text", "markdown"]);
  return { title: header.title.content, colour: header.template, text: elements[0].content };
}

export class Feishu extends SocketService {
  credentials = { appId: "cli_standin_app", appSecret: "standin-feishu-secret" };
  /** What must never be shown. */
  secrets = [this.credentials.appSecret, TOKEN, TICKET];
  /** In seconds. */
  pingInterval = 90;
  qrUrl = "https://accounts.feishu.test/page/launcher?user_code=ABCD-1234&from=sdk";
  /** A queue of answers to the registration's polls. It is pending while this is empty. */
  polls = [];
  /** The bot's messages as `{ to, text }`. A card also has `title`, `colour` and `earlier`. */
  replies = [];
  /** Awaited before a card is changed. False refuses the change. */
  beforeUpdate = (_card) => true;
  pings = 0;
  /** The data frames that still wait for their acknowledgement, by id. */
  unacknowledged = new Map();
  #serial = 0;

  routes = {
    "POST /callback/ws/endpoint": ({ headers, body }) => {
      assert.equal(headers.locale, "zh");
      const URL = `${this.socketOrigin}/ws/v2?ticket=${TICKET}&service_id=${SERVICE}`;
      const data = { URL, ClientConfig: { PingInterval: this.pingInterval } };
      return this.#logIn(body.AppID, body.AppSecret, { data });
    },
    "POST /open-apis/auth/v3/tenant_access_token/internal": ({ body }) =>
      this.#logIn(body.app_id, body.app_secret, { tenant_access_token: TOKEN, expire: 7200 }),
    "POST /open-apis/im/v1/messages\\?receive_id_type=chat_id": ({ headers, body }) => {
      assert.equal(headers.authorization, `Bearer ${TOKEN}`);
      assert.deepEqual(Object.keys(body), ["content", "msg_type", "receive_id"]);
      assert.match(body.msg_type, /^(text|interactive)$/);
      const content =
        body.msg_type === "text"
          ? JSON.parse(body.content)
          : { ...readCard(body.content), earlier: [] };
      const index = this.replies.push({ to: body.receive_id, ...content }) - 1;
      return { code: 0, data: { message_id: `om/${index}` } };
    },
    "PATCH /open-apis/im/v1/messages/om%2F(\\d+)": async ({ headers, body }, index) => {
      assert.equal(headers.authorization, `Bearer ${TOKEN}`);
      assert.equal(body.msg_type, "interactive");
      const card = readCard(body.content);
      if (!(await this.beforeUpdate(card))) return new Status(400, { code: 230020 });
      const { to, earlier, ...last } = this.replies[index];
      this.replies[index] = { to, ...card, earlier: [...earlier, last] };
      return { code: 0 };
    },
    "POST /oauth/v1/app/registration": (request) => this.#register(request),
  };

  /** The product settings that lead here. */
  get product() {
    return { feishu_api_url: this.origin, feishu_accounts_url: this.origin };
  }

  /** Lets the next poll succeed. */
  approve(owner) {
    const { appId: client_id, appSecret: client_secret } = this.credentials;
    this.polls.push({ client_id, client_secret, user_info: { open_id: owner } });
  }

  /** Sends a person's message, its fragments last first, and gives its id. */
  deliver(from, text, { id = `event-${this.#serial}`, chat = `oc_${from}`, fragments = 1 } = {}) {
    const message = { chat_id: chat, message_type: "text", content: JSON.stringify({ text }) };
    const event = { sender: { sender_type: "user", sender_id: { open_id: from } }, message };
    const header = { event_id: id, event_type: "im.message.receive_v1" };
    const bytes = Buffer.from(JSON.stringify({ schema: "2.0", header, event }));
    const size = Math.ceil(bytes.length / fragments);
    for (let seq = fragments - 1; seq >= 0; seq--) {
      const headers = { type: "event", message_id: id, sum: fragments, seq, trace_id: "" };
      this.sendData(headers, bytes.subarray(seq * size, (seq + 1) * size));
    }
    return id;
  }

  sendData(headers, payload) {
    const frame = {
      SeqID: FIRST_ID.add(this.#serial++),
      LogID: 0,
      service: SERVICE,
      method: 1,
      headers: Object.entries(headers).map(([key, value]) => ({ key, value: String(value) })),
      LogIDNew: "log",
      payload,
    };
    this.unacknowledged.set(frame.SeqID.toString(), frame);
    this.socket.send(Frame.encode(frame).finish());
  }

  greet(socket) {
    assert.equal(socket.request.url, `/ws/v2?ticket=${TICKET}&service_id=${SERVICE}`);
    if (socket.fate === "mute") socket.pause();
  }

  hear(socket, data, isBinary) {
    assert.ok(isBinary);
    const frame = Frame.decode(data);
    if (frame.method === 1) return this.#acknowledge(frame);
    const ping = { SeqID: "0", LogID: "0", service: SERVICE, method: 0 };
    assert.deepEqual(plain(frame), { ...ping, headers: [{ key: "type", value: "ping" }] });
    this.pings++;
    socket.send(Frame.encode({ ...frame, headers: [{ key: "type", value: "pong" }] }).finish());
  }

  #acknowledge(frame) {
    const sent = this.unacknowledged.get(frame.SeqID.toString());
    const headers = [...sent.headers, { key: "biz_rt", value: "1" }];
    const expected = Frame.encode({ ...sent, headers, payload: Buffer.from('{"code":200}') });
    assert.deepEqual(plain(frame), plain(Frame.decode(expected.finish())));
    this.unacknowledged.delete(frame.SeqID.toString());
  }

  #logIn(id, secret, granted) {
    const isKnown = id === this.credentials.appId && secret === this.credentials.appSecret;
    return isKnown ? { code: 0, ...granted } : new Status(400, { code: 514, msg: "auth failed" });
  }

  #register({ headers, body }) {
    assert.equal(headers["content-type"], "application/x-www-form-urlencoded");
    const form = Object.fromEntries(new URLSearchParams(body));
    if (form.action === "poll") {
      assert.deepEqual(form, { action: "poll", device_code: DEVICE_CODE });
      const answer = this.polls.shift() ?? { error: "authorization_pending" };
      return new Status(answer.error ? 400 : 200, answer);
    }
    assert.equal(
      body,
      "action=begin&archetype=PersonalAgent&auth_method=client_secret&request_user_info=open_id",
    );
    return {
      device_code: DEVICE_CODE,
      verification_uri: "https://accounts.feishu.test/page/launcher",
      verification_uri_complete: this.qrUrl,
      user_code: "ABCD-1234",
      expires_in: 900,
      interval: 1,
    };
  }
}
