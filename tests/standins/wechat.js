// The iLink bot API and its media CDN.

import assert from "node:assert/strict";
import { createDecipheriv, createHash } from "node:crypto";
import { Service } from "./service.js";

const QR_CODE = "code &=/+";
const LONG_POLL_MS = 35_000;

export class WeChat extends Service {
  static USER = "wechat-owner@im.wechat";
  token = "wechat-bot-token-secret";
  qrUrl = "https://wechat.test/q/login?code=a1";
  /** What the status request answers. */
  login = { status: "wait" };
  /** A queue of answers that come before any message. */
  pollScript = [];
  /** What every answer gives as `longpolling_timeout_ms`, if anything. */
  serverTimeoutMs;
  /** Whether polls are left to run out, whatever there is to say. */
  silent = false;
  /** How many polls have come. */
  polls = 0;
  /** `{ to, text, contextToken }`, `{ to, name, bytes, isImage }` and `{ to, status }`. */
  replies = [];
  files = [];
  typing = [];
  onReply = () => {};
  #pending = [];
  #polls = new Set();
  #knownSockets = new WeakSet();
  #uploads = new Map();
  #cursor = 0;
  #repeating = null;
  #lastBatch = [];
  // The answers that carried messages, until a poll's cursor shows that they arrived.
  #unconfirmed = [];
  // As doubles, neighbours would be equal.
  #nextId = 2n ** 62n;

  get product() {
    return { wechat_api_url: this.origin, wechat_cdn_url: `${this.origin}/c2c` };
  }

  get settings() {
    return { enabled: true, bot_token: this.token, allowed_users: [WeChat.USER] };
  }

  confirm(fields) {
    const ids = { ilink_bot_id: "wechat-bot@im.bot", ilink_user_id: WeChat.USER };
    this.login = { status: "confirmed", bot_token: this.token, ...ids, ...fields };
  }

  /** Gives the message's id. */
  deliver(text, { from = WeChat.USER, id = this.#nextId++ } = {}) {
    const item_list = [{ type: 1, text_item: { text } }];
    const fields = { message_type: 1, from_user_id: from, context_token: `ctx-${from}`, item_list };
    this.#pending.push(`{"message_id":${id},${JSON.stringify(fields).slice(1)}`);
    // Messages that are delivered together arrive in one batch.
    queueMicrotask(() => this.wake());
    return id;
  }

  /** Answers the polls that are waiting, if there is anything to say. */
  wake() {
    for (const poll of this.#polls) {
      if (this.#pending.length || this.pollScript.length) this.#answer(poll);
    }
  }

  /**
   * From now on, answers every poll at once with the last batch of messages again: under the same
   * cursor, or with `{ newCursor: true }` under a new one each time. Null ends it.
   */
  repeat(mode) {
    this.#repeating = mode;
    for (const poll of this.#polls) this.#answer(poll);
  }

  get isListening() {
    return this.#polls.size > 0;
  }

  cut() {
    for (const poll of this.#polls) poll.destroy();
    this.#polls.clear();
  }

  mute() {
    this.#polls.clear();
  }

  routes = {
    "GET /ilink/bot/get_bot_qrcode": (request) => {
      this.#checkLogin(request, { bot_type: "3" });
      return { qrcode: QR_CODE, qrcode_img_content: this.qrUrl };
    },
    "GET /ilink/bot/get_qrcode_status": (request) => {
      this.#checkLogin(request, { qrcode: QR_CODE });
      return this.login;
    },
    "POST /ilink/bot/getupdates": (request, response) => this.#poll(request, response),
    "POST /ilink/bot/sendmessage": (request) => this.#receive(this.#checked(request).msg),
    "POST /ilink/bot/getconfig": (request) => ({
      typing_ticket: `ticket-${this.#checked(request).ilink_user_id}`,
    }),
    "POST /ilink/bot/sendtyping": (request) => {
      const { ilink_user_id: to, typing_ticket, status } = this.#checked(request);
      assert.equal(typing_ticket, `ticket-${to}`);
      this.typing.push({ to, status });
      return {};
    },
    "POST /ilink/bot/getuploadurl": (request) => {
      const upload = this.#checked(request);
      this.#uploads.set(upload.filekey, upload);
      return { upload_param: `a+b/${upload.filekey}=` };
    },
    "POST /c2c/upload": (request, response) => this.#store(request, response),
  };

  #checkLogin({ url, headers }, query) {
    assert.equal(headers["ilink-app-clientversion"], "1");
    assert.equal(headers.authorization, undefined);
    assert.deepEqual(Object.fromEntries(url.searchParams), query);
  }

  #checked({ headers, json }) {
    assert.equal(headers.authorizationtype, "ilink_bot_token");
    assert.equal(headers.authorization, `Bearer ${this.token}`);
    assert.match(atob(headers["x-wechat-uin"]), /^\d{4,10}$/);
    assert.deepEqual(json.base_info, { channel_version: "1.1.0" });
    return json;
  }

  #poll(request, response) {
    this.lastCursor = this.#checked(request).get_updates_buf;
    this.#resendAfter(this.lastCursor);
    // A new connection is answered at once, so that nobody waits to see it connected.
    const isNew = !this.#knownSockets.has(request.socket);
    this.#knownSockets.add(request.socket);
    if (isNew) this.connections++;
    this.polls++;
    if (this.silent) return;
    if (this.#repeating) return this.#answer(response);
    if (isNew || this.#pending.length || this.pollScript.length) return this.#answer(response);
    this.#polls.add(response);
    const timer = setTimeout(
      () => this.#polls.has(response) && this.#answer(response),
      LONG_POLL_MS,
    );
    response.on("close", () => {
      clearTimeout(timer);
      this.#polls.delete(response);
    });
  }

  // As the platform does, sends again what came after the cursor: an answer may have gone to a
  // connection that was already closing, such as that of a program that has just quit.
  #resendAfter(cursor) {
    const seen = Number(`${cursor}`.replace(/^cursor-/, "")) || 0;
    const lost = this.#unconfirmed.filter(({ number }) => number > seen);
    this.#unconfirmed = [];
    this.#pending.unshift(...lost.flatMap(({ messages }) => messages));
  }

  #answer(response) {
    if (this.#repeating) {
      this.#polls.delete(response);
      if (this.#repeating.newCursor) this.#cursor++;
      const batch = `"get_updates_buf":"cursor-${this.#cursor}","msgs":[${this.#lastBatch}]`;
      return void response.end(`{"ret":0,${batch}}`);
    }
    this.#polls.delete(response);
    if (this.pollScript.length) return void response.end(this.pollScript.shift());
    const messages = this.#pending.splice(0, 100);
    const cursor = messages.length ? `cursor-${++this.#cursor}` : "";
    if (messages.length) this.#unconfirmed.push({ number: this.#cursor, messages });
    if (messages.length) this.#lastBatch = messages;
    const timeout = this.serverTimeoutMs ? `"longpolling_timeout_ms":${this.serverTimeoutMs},` : "";
    response.end(`{"ret":0,${timeout}"get_updates_buf":"${cursor}","msgs":[${messages}]}`);
  }

  #receive({ to_user_id: to, item_list: [item], context_token: contextToken, client_id, ...rest }) {
    assert.deepEqual(rest, { from_user_id: "", message_state: 2, message_type: 2 });
    assert.match(client_id, /^codex-wx-\d+-\d+$/);
    if (item.type === 1) {
      assert.ok([...item.text_item.text].length <= 1800);
      this.replies.push({ to, text: item.text_item.text, contextToken });
      this.onReply(this.replies.at(-1));
    } else {
      this.files.push({ to, ...this.#open(item) });
    }
    return { ret: 0 };
  }

  #store({ url, headers, body }, response) {
    const key = url.searchParams.get("filekey");
    assert.equal(url.searchParams.get("encrypted_query_param"), `a+b/${key}=`);
    assert.equal(headers.authorization, undefined);
    assert.equal(body.length, this.#uploads.get(key).filesize);
    this.#uploads.get(key).cipher = body;
    response.writeHead(200, { "X-Encrypted-Param": key }).end();
  }

  // As a phone would: with the key and the reference that the message carries.
  #open({ type, image_item, file_item }) {
    const { media, file_name: name } = type === 2 ? image_item : file_item;
    const upload = this.#uploads.get(media.encrypt_query_param);
    const decipher = createDecipheriv("aes-128-ecb", Buffer.from(atob(media.aes_key), "hex"), null);
    const bytes = Buffer.concat([decipher.update(upload.cipher), decipher.final()]);
    assert.equal(createHash("md5").update(bytes).digest("hex"), upload.rawfilemd5);
    assert.equal(upload.media_type, type === 2 ? 1 : 3);
    if (type === 2) assert.equal(image_item.mid_size, upload.filesize);
    else assert.equal(file_item.len, `${bytes.length}`);
    return { name, bytes, isImage: type === 2 };
  }
}
