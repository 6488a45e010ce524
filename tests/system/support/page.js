import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { waitFor } from "./wait.js";
import { AppWindow } from "./window.js";

/** Must show as these very characters, wherever it comes from. */
export const HOSTILE = `"'><img src=x>`;

const SIZES = [
  [1120, 700],
  [900, 580],
];

// Runs in the page.
function watchForFaults() {
  window.faults = [];
  const note = (text) => window.faults.push(String(text));
  addEventListener("error", ({ message }) => note(message));
  addEventListener("unhandledrejection", ({ reason }) => note(reason));
  const noteAll = (reports) => reports.map(({ body }) => note(JSON.stringify(body)));
  new ReportingObserver(noteAll, { types: ["csp-violation"], buffered: true }).observe();
}

// Runs in the page. `held` has a place for the reply of each held call, the oldest first.
function holdNextReply(command) {
  window.held ??= [];
  const place = {};
  held.push(place);
  addEventListener("orvana:call", function note({ detail }) {
    if (JSON.parse(detail.request).command !== command) return;
    place.id = detail.id;
    removeEventListener("orvana:call", note);
  });
  const keepBack = (event) => {
    if (event.detail.id !== place.id || place.reply) return;
    place.reply = event.detail;
    event.stopImmediatePropagation();
  };
  addEventListener("orvana:reply", keepBack, true);
}

// Runs in the page, so it holds all that it calls.
function findFaults() {
  // A notice that covers a control at any scroll position of its box.
  function coveredControls() {
    const covered = new Set();
    const controls = document.querySelectorAll("button, input:not([hidden]), select, summary, a");
    const scrolls = (box) =>
      box.scrollHeight > box.clientHeight && /auto|scroll/.test(getComputedStyle(box).overflowY);
    const overlap = (a, b) =>
      a.width &&
      a.height &&
      a.left < b.right &&
      b.left < a.right &&
      a.top < b.bottom &&
      b.top < a.bottom;
    for (const notice of document.querySelectorAll(".notice")) {
      let box = notice.parentElement;
      while (box && !scrolls(box)) box = box.parentElement;
      if (!box) continue;
      const start = box.scrollTop;
      for (let top = 0; top < box.scrollHeight; top += 40) {
        box.scrollTop = top;
        const area = notice.getBoundingClientRect();
        for (const control of controls) {
          if (notice.contains(control) || !overlap(control.getBoundingClientRect(), area)) continue;
          covered.add(`a notice covers ${control.id || control.textContent.trim()}`);
        }
      }
      box.scrollTop = start;
    }
    return [...covered];
  }

  // Short words joined by hyphens, such as "SHA-256", that break across lines
  // when the box of their text is narrowed.
  function brokenTokens() {
    const broken = new Set();
    const walker = document.createTreeWalker(document.getElementById("app"), NodeFilter.SHOW_TEXT);
    const found = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (const { 0: token, index } of node.data.matchAll(/[A-Za-z0-9]+(?:-[A-Za-z0-9]+)+/g)) {
        if (token.length <= 16) found.push({ node, token, index });
      }
    }
    for (const { node, token, index } of found) {
      let box = node.parentElement;
      while (getComputedStyle(box).display === "inline") box = box.parentElement;
      const { width } = box.getBoundingClientRect();
      if (!width) continue;
      const range = document.createRange();
      range.setStart(node, index);
      range.setEnd(node, index + token.length);
      const style = box.style.cssText;
      for (let narrower = width; narrower > width / 2; narrower -= 6) {
        box.style.cssText = `${style}; flex: none; width: ${narrower}px; max-width: none`;
        const lines = new Set([...range.getClientRects()].map(({ bottom }) => Math.round(bottom)));
        if (lines.size > 1) broken.add(`"${token}" breaks`);
      }
      box.style.cssText = style;
    }
    return [...broken];
  }

  const overflows = (element) =>
    element.scrollWidth > element.clientWidth + 1 &&
    getComputedStyle(element).overflowX !== "hidden";
  const frames = document.querySelectorAll("html, #workbench-main, #wizard");
  return [
    ...window.faults,
    ...[...document.querySelectorAll('img[src="x"]')].map(() => "text became markup"),
    ...[...frames].filter(overflows).map(({ id }) => `"${id}" scrolls sideways`),
    ...coveredControls(),
    ...brokenTokens(),
  ];
}

/** The application's page, as a user drives it. */
export class Page extends AppWindow {
  static async open(scope, options) {
    const page = await AppWindow.open.call(Page, scope, {
      ...options,
      env: { GTK_THEME: process.env.GTK_THEME, ...options?.env },
    });
    await page.until("the page", () => document.getElementById("app")?.firstElementChild);
    await page.run(watchForFaults);
    return page;
  }

  /** Null when there is no such element. */
  text(selector) {
    // biome-ignore lint/performance/useDomNodeTextContent: only what is drawn counts.
    const read = (selector) => document.querySelector(selector)?.innerText ?? null;
    return this.run(read, selector);
  }

  /** Waits until the element's text holds the words, or matches them. */
  async shows(words, selector = "#app") {
    await waitFor(`"${words}" in ${selector}`, async () => {
      const text = await this.text(selector);
      assert.ok(words instanceof RegExp ? words.test(text) : text?.includes(words), text);
      return true;
    });
  }

  lacks(selector) {
    return this.until(`no ${selector}`, (selector) => !document.querySelector(selector), selector);
  }

  #ready(selector) {
    const isReady = (selector) => {
      const element = document.querySelector(`${selector}:not(:disabled)`);
      element?.scrollIntoView({ block: "center" });
      return element !== null;
    };
    return this.until(selector, isReady, selector);
  }

  /** Clicks each control in turn, once it is there and enabled. */
  async press(...selectors) {
    for (const selector of selectors) {
      await this.#ready(selector);
      await this.click(selector);
    }
  }

  async fill(selector, text) {
    await this.#ready(selector);
    await this.run((selector) => {
      document.querySelector(selector).focus();
      document.execCommand("selectAll");
      document.execCommand("delete");
    }, selector);
    await this.type(selector, text);
  }

  async openTab(name) {
    await this.until("the first view", () => !document.querySelector(".splash"));
    if ((await this.text("#wizard")) !== null) await this.press("#btn-skip-onboarding");
    await this.press(`[data-tab="${name}"]`);
  }

  /** The next call of this command runs, but its reply is kept from the page until `release`. */
  hold(command) {
    return this.run(holdNextReply, command);
  }

  /** Waits until the application has answered the oldest held call. */
  untilAnswered() {
    return this.until("the held reply", () => Boolean(held[0].reply));
  }

  /** Hands the page the oldest held reply. */
  async release() {
    await this.untilAnswered();
    await this.run(() => {
      dispatchEvent(new CustomEvent("orvana:reply", { detail: held.shift().reply }));
    });
  }

  /**
   * Fails on a script error, a violation of the policy, injected markup, a broken layout, a notice
   * over a control or a token broken at its hyphen. With
   * ORVANA_SCREENSHOTS naming a directory, also saves the screen there in both sizes.
   */
  async check(name) {
    assert.deepEqual(await this.run(findFaults), []);
    const directory = process.env.ORVANA_SCREENSHOTS;
    for (const [width, height] of directory ? [...SIZES].reverse() : []) {
      await this.xdotool("windowsize", "--sync", (await this.geometry()).id, width, height);
      await sleep(500);
      writeFileSync(join(directory, `${name}-${width}.png`), await this.screenshot());
    }
  }
}
