import { randomInt } from "node:crypto";
import { readdirSync, readFileSync, readlinkSync } from "node:fs";
import { unusedPort } from "../../standins/loopback.js";
import { startDisplay } from "./display.js";
import { built, Home } from "./home.js";
import { waitFor } from "./wait.js";

async function request(method, url, body) {
  const response = await fetch(url, {
    method,
    body: body && JSON.stringify(body),
    signal: AbortSignal.timeout(60_000),
  });
  const { value } = await response.json();
  if (!response.ok) throw new Error(`${value.error}: ${value.message}`);
  return value;
}

// The addresses, as "127.0.0.1:8080", on which this process listens for TCP.
function listeningAddresses(pid) {
  const sockets = readdirSync(`/proc/${pid}/fd`).map((fd) => readlinkSync(`/proc/${pid}/fd/${fd}`));
  return readFileSync(`/proc/${pid}/net/tcp`, "utf8")
    .split("\n")
    .slice(1)
    .map((line) => line.trim().split(/\s+/))
    .filter(
      ([, , , state, , , , , , inode]) => state === "0A" && sockets.includes(`socket:[${inode}]`),
    )
    .map(([, local]) => {
      const [host, port] = local.split(":").map((hex) => Number.parseInt(hex, 16));
      const bytes = [0, 8, 16, 24].map((shift) => (host >>> shift) & 0xff);
      return `${bytes.join(".")}:${port}`;
    });
}

// Where the window's inspector is to listen. A port that a test found free can be taken by another
// listener on the machine before the window binds it. Stand-ins and clients are given theirs from
// the system's own range on 127.0.0.1, and this is neither.
export async function inspectorAddress() {
  const host = `127.${randomInt(1, 255)}.${randomInt(256)}.${randomInt(1, 255)}`;
  return `${host}:${await unusedPort(host)}`;
}

// Runs in the page: a call as web/bridge.ts makes it, resolving with the whole reply.
function callFromPage(request) {
  const id = Math.random();
  return new Promise((resolve) => {
    window.addEventListener("orvana:reply", ({ detail }) => {
      if (detail.id === id) resolve(JSON.parse(detail.reply));
    });
    window.dispatchEvent(new CustomEvent("orvana:call", { detail: { id, request } }));
  });
}

// WebKitWebDriver for the window of process `browser`, once its inspector listens. Resolves with
// the driver's address.
async function startDriver(scope, { home, display, inspector, browser }) {
  await waitFor("the inspector", () => listeningAddresses(browser).includes(inspector));
  // Only the driver itself can choose its port without such a race.
  const { pid } = scope.spawn(
    "WebKitWebDriver",
    ["--host=127.0.0.1", "--port=0", `--target=${inspector}`],
    { env: { ...home.env, ...display.env } },
  );
  const port = () => listeningAddresses(pid)[0]?.replace(/^127\.0\.0\.1:/, "");
  const driver = `http://127.0.0.1:${await waitFor("the driver's port", port)}`;
  await waitFor("the driver", () => request("GET", `${driver}/status`));
  return driver;
}

/** The real window on a display of its own, under WebKitWebDriver. */
export class AppWindow {
  /** `display` is one from `startDisplay`, else one of its own. */
  static async open(scope, { home = new Home(scope), display, product = {}, env = {} } = {}) {
    display ??= await startDisplay(scope, home);
    await display.startWindowManager();
    home.write("bin/xdg-open", '#!/bin/sh\necho "$1" >> "$HOME/opened"\n', 0o755);

    // Started by the driver, the window would listen on a port that the driver had found free.
    const inspector = await inspectorAddress();
    const args = [...home.productArguments(product), "--window", "--automation"];
    const browser = scope.spawn(built("orvana-harness"), args, {
      env: { ...home.env, ...display.env, ...env, WEBKIT_INSPECTOR_SERVER: inspector },
      stdio: ["ignore", "ignore", "pipe"],
    });
    const errors = { text: "" };
    browser.stderr.setEncoding("utf8").on("data", (chunk) => (errors.text += chunk));
    const driver = await startDriver(scope, { home, display, inspector, browser: browser.pid });
    const app = new this(home, display, driver, errors);
    await app.reconnect();
    return app;
  }

  /**
   * Takes control of a window that process `pid` shows on `display` with `--automation`, its
   * inspector listening at `inspector`.
   */
  static async attach(scope, { home, display, inspector, pid }) {
    const driver = await startDriver(scope, { home, display, inspector, browser: pid });
    const app = new this(home, display, driver, { text: "" });
    await app.reconnect();
    return app;
  }

  constructor(home, display, driver, errors) {
    this.home = home;
    this.display = display;
    this.xdotool = display.xdotool;
    this.driver = driver;
    this.errors = errors;
  }

  /** Takes control with a new session, as after the page's process has ended. */
  async reconnect() {
    // The driver keeps one session at a time, even one whose page is gone.
    if (this.session) await request("DELETE", this.session).catch(() => {});
    const { sessionId } = await request("POST", `${this.driver}/session`, { capabilities: {} });
    this.session = `${this.driver}/session/${sessionId}`;
  }

  /** What the system's opener has been handed so far. */
  get opened() {
    return this.home.read("opened")?.trimEnd().split("\n") ?? [];
  }

  /** What the program has written to its standard error so far. */
  get log() {
    return this.errors.text;
  }

  /** Runs a function, which may be asynchronous, in the page. */
  run(script, ...args) {
    const body = { script: `return (${script})(...arguments)`, args };
    return request("POST", `${this.session}/execute/sync`, body);
  }

  /** Waits until the function gives something truthy in the page. */
  until(what, script, ...args) {
    return waitFor(what, () => this.run(script, ...args));
  }

  /** Waits until the page at this address has loaded. */
  untilShown(url) {
    const isShown = (url) => location.href === url && document.readyState === "complete";
    return this.until(url, isShown, url);
  }

  /** Calls a command from the page, and resolves with `{ok}` or `{error}`. */
  call(command, args = {}) {
    return this.run(callFromPage, JSON.stringify({ command, args }));
  }

  async #reference(selector) {
    const query = { using: "css selector", value: selector };
    return await request("POST", `${this.session}/element`, query);
  }

  async #element(selector) {
    const [element] = Object.values(await this.#reference(selector));
    return `${this.session}/element/${element}`;
  }

  /** A real click. */
  async click(selector) {
    await request("POST", `${await this.#element(selector)}/click`, {});
  }

  /** A real click at the middle of the element, taken by whatever is drawn over it there. */
  async clickOver(selector) {
    const origin = await this.#reference(selector);
    const actions = [
      { type: "pointerMove", origin, x: 0, y: 0 },
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ];
    const mouse = { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions };
    await request("POST", `${this.session}/actions`, { actions: [mouse] });
  }

  /** Real keys, added to what a field holds. A file chooser takes a path. */
  async type(selector, text) {
    await request("POST", `${await this.#element(selector)}/value`, { text });
  }

  /** The page as it is drawn, in PNG. */
  async screenshot() {
    // The driver waits for the next frame, which a page at rest never draws.
    await this.run(
      () => void setTimeout(() => document.body.animate({ opacity: [1, 0.999] }, 100), 200),
    );
    return Buffer.from(await request("GET", `${this.session}/screenshot`), "base64");
  }

  /** Has `run` and `call` work in the frame with this index; null is the top one. */
  enterFrame(id) {
    return request("POST", `${this.session}/frame`, { id });
  }

  /** Where the window's contents are on the screen. */
  async geometry() {
    const id = await this.xdotool("search", "--sync", "--onlyvisible", "--name", "^Orvana$");
    // xdotool's own figures for the position count the decorations twice.
    await this.xdotool("mousemove", "--window", id, 0, 0);
    const read = (text, name) => Number(text.match(new RegExp(`\\b${name}=(-?\\d+)`))[1]);
    const pointer = await this.xdotool("getmouselocation", "--shell");
    const size = await this.xdotool("getwindowgeometry", "--shell", id);
    return {
      id,
      x: read(pointer, "X"),
      y: read(pointer, "Y"),
      width: read(size, "WIDTH"),
      height: read(size, "HEIGHT"),
    };
  }
}
