import assert from "node:assert/strict";
import * as fs from "node:fs";
import { fileURLToPath } from "node:url";
import { createAuthority } from "../../standins/certificates.js";
import { startPreview } from "../../standins/preview.js";
import { RELAY_KEY, startRelay } from "../../standins/relay.js";
import { Harness } from "./harness.js";
import { CODEX, CONFIG_DIR, Home } from "./home.js";
import { Page } from "./page.js";
import { waitFor } from "./wait.js";

export const REMOTE_SETTINGS = `${CONFIG_DIR}/remote-channels.json`;
export const MODEL = "gpt-standin";
/** A `codex` that plays the steps of `Desk.scriptCodex` (see the file's header). */
export const SCRIPTED_CODEX = fileURLToPath(
  new URL("../../standins/scripted_codex.js", import.meta.url),
);

/** A ChatGPT login in the format of auth.json. */
export const login = (owner) => ({
  OPENAI_API_KEY: null,
  tokens: {
    id_token: `${owner}-id-token-0123456789`,
    access_token: `${owner}-access-token-0123456789`,
    refresh_token: `${owner}-refresh-token-0123456789`,
    account_id: `${owner}-account`,
  },
});

/** Not the line of progress, which any turn sends when the machine is slow. */
export const isAnswer = ({ text }) => !text.startsWith("⏳");

/** The application with a relay key and a model, among stand-ins for all that a phone needs. */
export class Desk {
  /**
   * `platforms` maps "wechat", "feishu", "qq" or "cloud_hub" to its stand-in's class; each becomes
   * a property of that name. With `bound` they are set up and paired before the start, and
   * connected after it. `settings` are laid over the remote settings. `codex` is the program that
   * is found under that name, or null for none. `prepare` gets the home before the first start.
   */
  static async open(
    scope,
    platforms,
    { bound = true, settings = {}, codex = CODEX, prepare = () => {} } = {},
  ) {
    const desk = new Desk(scope);
    await desk.#startStandIns(platforms);
    desk.#install(codex);
    const logins = bound ? Object.keys(platforms).map((name) => [name, desk[name].settings]) : [];
    desk.home.write(REMOTE_SETTINGS, JSON.stringify(settings), 0o600);
    prepare(desk.home);
    desk.start();
    await desk.app.call("verify_and_save_relay_key", { apiKey: RELAY_KEY, preferredModel: MODEL });
    if (!bound) return desk;
    await desk.restart(() => desk.editSettings(Object.fromEntries(logins)));
    for (const name of Object.keys(platforms)) await desk.connected(name);
    return desk;
  }

  constructor(scope) {
    this.scope = scope;
    this.home = new Home(scope);
  }

  async #startStandIns(platforms) {
    const { scope } = this;
    const authority = createAuthority(this.home.root);
    this.tls = authority.issue("127.0.0.1");
    this.relay = scope.own(await startRelay());
    this.preview = scope.own(await startPreview());
    this.product = {
      relay_url: this.relay.url,
      preview_url: this.preview.origin,
      ca_file: authority.caFile,
    };
    for (const [name, Platform] of Object.entries(platforms)) {
      this[name] = scope.own(await new Platform().start(this.tls));
      Object.assign(this.product, this[name].product);
    }
    this.faults = () => Object.keys(platforms).flatMap((name) => this[name].faults);
  }

  #install(codex) {
    fs.mkdirSync(this.home.path("bin"));
    fs.symlinkSync(process.execPath, this.home.path("bin/node"));
    if (codex) fs.symlinkSync(codex, this.home.path("bin/codex"));
    // Not the developer's own path, where there may be another `codex`.
    this.home.env.PATH = `${this.home.path("bin")}:/usr/bin:/bin`;
  }

  /** What SCRIPTED_CODEX, as the relay's Codex, does from its next start or request on. */
  scriptCodex(script) {
    this.home.write(".codex-morvent/scripted-codex.json", JSON.stringify(script));
  }

  /** Puts a directory in place of the remote settings, which no save can replace. */
  blockRemoteSettings() {
    fs.rmSync(this.home.path(REMOTE_SETTINGS));
    this.home.write(`${REMOTE_SETTINGS}/in-the-way`, "");
  }

  /** Starts the harness, or `program` in its place when one is set, with the same arguments. */
  start() {
    const { home, product, program } = this;
    this.app = new Harness(this.scope, { home, product, ...(program && { program }) });
  }

  /** Goes on in the real window, and resolves with its page. */
  async showWindow(product) {
    await this.quit();
    return Page.open(this.scope, { home: this.home, product: { ...this.product, ...product } });
  }

  async restart(meanwhile = () => {}) {
    await this.quit();
    meanwhile();
    this.start();
  }

  /** Also checks that nothing is left running, and that no stand-in found fault. */
  async quit() {
    assert.equal(await this.app.quit(), 0);
    await waitFor("the end of every process", () => this.processes().length === 0);
    assert.deepEqual(this.faults(), []);
  }

  processes() {
    return this.home.processes();
  }

  get settings() {
    return JSON.parse(this.home.read(REMOTE_SETTINGS));
  }

  editSettings(changes) {
    this.home.write(REMOTE_SETTINGS, JSON.stringify({ ...this.settings, ...changes }), 0o600);
  }

  overview() {
    return this.app.call("get_remote_overview");
  }

  /** A channel as the page sees it; of the hub only `state` and `last_error`. */
  async status(name) {
    const overview = await this.overview();
    const hub = { state: overview.cloud_hub_state, last_error: overview.cloud_hub_last_error };
    return overview.channels.find(({ kind }) => kind === name) ?? hub;
  }

  inState(name, state, options) {
    const check = async () => {
      const status = await this.status(name);
      return status.state === state && status;
    };
    return waitFor(`${name} to be ${state}`, check, options);
  }

  async connected(name, options) {
    await waitFor(`${name} to listen`, () => this[name].isListening, options);
    await this.inState(name, "connected");
  }

  /** Sends a message, and resolves with the text of the first reply to its sender after it. */
  say(name, text, options = {}) {
    const reply = this.nextReply(name, options.from);
    this[name].deliver(text, options);
    return reply;
  }

  async nextReply(name, to = this[name].constructor.USER) {
    const { replies } = this[name];
    const known = replies.length;
    const isReply = (reply) => reply.to === to && isAnswer(reply);
    return (await waitFor(`a reply on ${name}`, () => replies.slice(known).find(isReply))).text;
  }

  /** The requests for a response that have reached the relay. */
  get modelRequests() {
    return this.relay.requests.filter(({ path }) => path === "/v1/responses");
  }
}
