import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { startInputMethod } from "../standins/input_method.js";
import { unusedPort } from "../standins/loopback.js";
import { startSite } from "../standins/site.js";
import { SCREEN, startDisplay } from "./support/display.js";
import { built, chineseLocales, Home, SETTINGS } from "./support/home.js";
import { Scope, scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";
import { AppWindow } from "./support/window.js";

const DIAGNOSTICS = "orvana://localhost/?mode=diagnostics";
const refused = (command) => ({ error: `Command ${command} not allowed by ACL` });

async function openLocalPage(scope, options) {
  const app = await AppWindow.open(scope, options);
  await app.until("the dashboard", () => document.querySelector("#wizard, #tab-content"));
  return app;
}

async function showSite(app, site, shown = `${site.origin}/`) {
  await app.call("set_custom_endpoint", { url: site.origin });
  // The page goes away, and may take the reply with it.
  await app.call("navigate_to_endpoint", { id: "custom-private" }).catch(() => {});
  await app.untilShown(shown);
}

// A real click, on a link put over the page's top left corner.
async function clickLink(app, href, target = "") {
  await app.run(
    (href, target) => {
      document.getElementById("clicked")?.remove();
      const link = Object.assign(document.createElement("a"), { href, target, id: "clicked" });
      link.textContent = "链接";
      link.style.cssText =
        "position: fixed; inset: 0 auto auto 0; z-index: 2147483647; padding: 8px";
      document.body.appendChild(link);
    },
    href,
    target,
  );
  await app.click("#clicked");
}

// The first menu opens, and the third holds the one item.
const chooseDiagnosticsItem = (app) =>
  app.xdotool("key", "--delay", 100, "F10", "Right", "Right", "Down", "Return");

async function expectOpened(app, urls) {
  await waitFor("the opener", () => app.opened.length >= urls.length);
  assert.deepEqual(app.opened, urls);
}

// Clicks the page at this point, and says where the page got the press, and whether on a region
// that drags the window.
async function pressedAt(app, x, y) {
  await app.run(() => {
    window.pressed = null;
    const note = ({ clientX, clientY, target }) => {
      const dragged = Boolean(target.closest("[data-orvana-drag-region]"));
      window.pressed = { dragged, x: clientX, y: clientY };
    };
    addEventListener("mousedown", note, { capture: true, once: true });
  });
  const { x: left, y: top, height } = await app.geometry();
  const menuHeight = height - (await app.run(() => innerHeight));
  await app.xdotool("mousemove", left + x, top + menuHeight + y, "click", 1);
  return app.until("the press", () => window.pressed);
}

// The width of each `[font, text]` as the page draws it at 14px on one line.
function textWidths(app, fontsAndTexts) {
  return app.run(
    (pairs) =>
      pairs.map(([font, text]) => {
        const span = Object.assign(document.createElement("span"), { textContent: text });
        span.style.cssText = `position: absolute; font: 14px ${font}; white-space: pre`;
        document.body.append(span);
        const { width } = span.getBoundingClientRect();
        span.remove();
        return width;
      }),
    fontsAndTexts,
  );
}

scopedTest("the local page", async (scope, t) => {
  const app = await openLocalPage(scope);
  const { home } = app;

  await t.test("reaches the commands", async () => {
    assert.equal((await app.call("set_no_proxy", { enabled: false })).ok.no_proxy, false);
    assert.equal(JSON.parse(home.read(SETTINGS)).no_proxy, false);
    assert.equal((await app.call("probe_endpoints")).ok.results.length, 1);
  });

  await t.test("runs its own scripts and no others, and reaches no other origin", async () => {
    const site = scope.own(await startSite({ "/": "reached" }));
    const outcome = await app.run(async (origin) => {
      const violation = new Promise((resolve) =>
        document.addEventListener("securitypolicyviolation", resolve),
      );
      document.head.appendChild(document.createElement("script")).text = "window.injected = true";
      return {
        violated: (await violation).effectiveDirective.startsWith("script-src"),
        injected: "injected" in window,
        fetched: await fetch(origin, { mode: "no-cors" }).then(Boolean, () => false),
        background: document.documentElement.style.background,
        desktop: window.__CODEX_DESKTOP__,
        top: document.getElementById("app").getBoundingClientRect().top,
      };
    }, site.origin);
    assert.deepEqual(outcome, {
      violated: true,
      injected: false,
      fetched: false,
      background: "rgb(255, 255, 255)",
      desktop: true,
      top: 0,
    });
  });

  await t.test("gets the events that it listens to", async () => {
    await app.run(() => {
      window.received = [];
      window.addEventListener("orvana:event", ({ detail }) => received.push(JSON.parse(detail)));
    });
    const { ok: first } = await app.call("plugin:event|listen", { event: "first" });
    const { ok: second } = await app.call("plugin:event|listen", { event: "second" });
    await app.call("plugin:event|unlisten", { eventId: first });
    const payload = { text: `"'\u2028</script>` };
    await app.call("plugin:event|emit", { event: "first", payload });
    await app.call("plugin:event|emit", { event: "second", payload });
    const received = await app.until("an event", () => received.length && received);
    assert.deepEqual(received, [{ event: "second", payload, listeners: [second] }]);
  });

  await t.test("gives a frame of another origin no way to call", async () => {
    await app.run(async () => {
      const frame = Object.assign(document.createElement("iframe"), { srcdoc: "<p>frame</p>" });
      frame.sandbox = "allow-scripts";
      await new Promise((resolve) => (document.body.appendChild(frame).onload = resolve));
    });
    await app.enterFrame(0);
    const reach = await app.run(async () => {
      const request = JSON.stringify({ command: "set_no_proxy", args: { enabled: true } });
      const call = () => new CustomEvent("orvana:call", { detail: { id: 0, request } });
      window.dispatchEvent(call());
      let top = "reached";
      try {
        window.top.dispatchEvent(call());
      } catch (error) {
        top = error.name;
      }
      const posted = await fetch("ipc://localhost/", { method: "POST", body: request }).then(
        () => "answered",
        (error) => error.name,
      );
      return {
        origin: window.origin,
        handlers: Boolean(window.webkit?.messageHandlers),
        top,
        posted,
      };
    });
    await app.enterFrame(null);
    assert.deepEqual(reach, {
      origin: "null",
      handlers: false,
      top: "SecurityError",
      posted: "TypeError",
    });
    assert.equal((await app.call("get_launcher_state")).ok.no_proxy, false);
  });

  await t.test("sends foreign links to the opener, and stays", async () => {
    await clickLink(app, "file:///etc/passwd");
    await clickLink(app, "mailto:ignored@example.com");
    await clickLink(app, "https://one.invalid/a");
    await expectOpened(app, ["https://one.invalid/a"]);
    await clickLink(app, "mailto:help@example.com", "_blank");
    await expectOpened(app, ["https://one.invalid/a", "mailto:help@example.com"]);
    assert.equal(await app.run(() => location.href), "orvana://localhost/index.html");
  });

  await t.test("gets each key once, and the menu gets those that it leaves", async () => {
    await app.run(() => document.body.appendChild(document.createElement("input")).focus());
    const fieldHolds = (text) =>
      app.until(text, (text) => document.activeElement.value === text, text);
    await app.xdotool("key", "a", "b", "ctrl+a", "ctrl+x", "ctrl+v", "ctrl+v");
    await fieldHolds("abab");
    await app.xdotool("key", "ctrl+z");
    await fieldHolds("ab");
  });

  await t.test("opens centred at its size, and cannot be made too small", async () => {
    const pageSize = () => app.run(() => `${innerWidth}x${innerHeight}`);
    assert.equal(await pageSize(), "1120x700");
    const { id, x, width } = await app.geometry();
    assert.ok(Math.abs(x + width / 2 - SCREEN.width / 2) < 10);
    await app.xdotool("windowsize", id, 300, 200);
    await waitFor("the least size", async () => (await pageSize()) === "900x580");
  });

  await t.test("leaves its top to the page under the window system's title bar", async () => {
    const command = "plugin:window|start_dragging";
    assert.deepEqual(await app.call(command), refused(command));
    assert.deepEqual(await pressedAt(app, 400, 18), { dragged: false, x: 400, y: 18 });
  });

  await t.test("draws Latin and Chinese text in one family, in its text and its code", async () => {
    const lists = await app.run(() => {
      const family = (element) => getComputedStyle(element).fontFamily;
      const code = Object.assign(document.createElement("span"), { className: "mono" });
      document.body.append(code);
      const lists = { text: family(document.body), code: family(code) };
      code.remove();
      return lists;
    });
    const standIns = { text: '"Noto Sans CJK SC"', code: '"Noto Sans Mono CJK SC"' };
    const cases = Object.keys(lists).flatMap((use) =>
      ["Orvana Codex 0123456789", "正在初始化工作台"].map((text) => ({ use, text })),
    );
    const drawnIn = (fonts) =>
      textWidths(
        app,
        cases.map(({ use, text }) => [fonts[use], text]),
      );
    const [drawn, expected] = [await drawnIn(lists), await drawnIn(standIns)];
    const faces = cases.map(({ use, text }, i) => drawn[i] === expected[i] || `${use}: ${text}`);
    assert.deepEqual(faces, [true, true, true, true]);
  });
});

// Where an element of the page is on the screen.
async function screenBox(app, selector) {
  const { x, y, height } = await app.geometry();
  const menuHeight = height - (await app.run(() => innerHeight));
  const box = await app.run((selector) => {
    const { left, top, width, height } = document.querySelector(selector).getBoundingClientRect();
    return { left, top, width, height };
  }, selector);
  return { ...box, left: x + box.left, top: y + menuHeight + box.top };
}

// Keys typed and pasted, in the locales and with the input methods that a user may have named,
// running or not, must reach a field and be drawn on the screen.
const INPUT_SETUPS = {
  "C.UTF-8": { LANG: "C.UTF-8" },
  "zh_CN.UTF-8 with no input method": { LANG: "zh_CN.UTF-8" },
  "zh_CN.UTF-8 naming fcitx, which does not run": {
    LANG: "zh_CN.UTF-8",
    GTK_IM_MODULE: "fcitx",
    XMODIFIERS: "@im=fcitx",
  },
  "zh_CN.UTF-8 naming ibus, which does not run": {
    LANG: "zh_CN.UTF-8",
    GTK_IM_MODULE: "ibus",
    XMODIFIERS: "@im=ibus",
  },
  "zh_CN.UTF-8 naming the X input method for fcitx, which does not run": {
    LANG: "zh_CN.UTF-8",
    GTK_IM_MODULE: "xim",
    XMODIFIERS: "@im=fcitx",
  },
};

scopedTest("a text field takes typed and pasted keys, and shows them", async (scope, t) => {
  const locales = await chineseLocales(scope);
  for (const [setup, env] of Object.entries(INPUT_SETUPS)) {
    await t.test(setup, () =>
      Scope.run(async (scope) => {
        const app = await openLocalPage(scope, { env: { ...env, LOCPATH: locales } });
        // Each character is 18 pixels wide and 30 high.
        await app.run(() => {
          const field = Object.assign(document.createElement("input"), { id: "typed" });
          field.style.cssText =
            "position: fixed; inset: 100px auto auto 100px; z-index: 2147483647; width: 600px; " +
            "padding: 4px; border: 0; outline: 0; font: 30px monospace; background: white";
          document.body.append(field);
          field.focus();
        });
        const box = await screenBox(app, "#typed");
        const part = (from, to) => ({
          left: box.left + 4 + from,
          top: box.top + 8,
          width: to - from,
          height: 24,
        });
        const [typed, pasted] = [part(4, 50), part(62, 150)];
        const drawn = (region) => app.display.darkShare(region) > 0.05;
        const holds = (text) =>
          app.until(text, (text) => document.activeElement.value === text, text);

        await app.xdotool("type", "--delay", 50, "sk-");
        await holds("sk-");
        await waitFor("the typed keys on the screen", () => drawn(typed));
        assert.equal(drawn(pasted), false);

        const clipboard = {
          env: { ...app.display.env, PATH: process.env.PATH },
          stdio: ["pipe", "ignore", "ignore"],
        };
        scope
          .spawn("xclip", ["-quiet", "-selection", "clipboard", "-i"], clipboard)
          .stdin.end("pasted");
        await waitFor("the clipboard", async () => {
          const read = promisify(execFile)("xclip", ["-o", "-selection", "clipboard"], clipboard);
          return (await read.catch(() => ({}))).stdout === "pasted";
        });
        await app.xdotool("key", "ctrl+v");
        await holds("sk-pasted");
        await waitFor("the pasted text on the screen", () => drawn(pasted));
      }),
    );
  }
});

scopedTest("an X input method whose server runs stays in use", async (scope) => {
  const home = new Home(scope);
  const display = await startDisplay(scope, home);
  const server = scope.own(await startInputMethod(display.env.DISPLAY, "standin"));
  // The locale has GTK choose the X input method.
  const env = {
    LANG: "zh_CN.UTF-8",
    LOCPATH: await chineseLocales(scope),
    XMODIFIERS: "@im=standin",
  };
  await openLocalPage(scope, { home, display, env });
  await waitFor("a client of the input method", () => server.asked > 0);
});

// Pages that try to take the window elsewhere, each to a foreign host of its own name, with no
// click.
const xhtmlFrame = (name) =>
  `<html xmlns="http://www.w3.org/1999/xhtml"><body><iframe src="https://${name}.invalid/"/></body></html>`;
const UNASKED = {
  object: '<object data="https://object.invalid/"></object>',
  embed: '<embed src="https://embed.invalid/">',
  "application-xml": { type: "application/xml", body: xhtmlFrame("application-xml") },
  "text-xml": { type: "text/xml", body: xhtmlFrame("text-xml") },
  svg: {
    type: "image/svg+xml",
    body: `<svg xmlns="http://www.w3.org/2000/svg"><foreignObject width="400" height="300">
      <iframe xmlns="http://www.w3.org/1999/xhtml" src="https://svg.invalid/"/></foreignObject></svg>`,
  },
  location: '<script>location.href = "https://location.invalid/"</script>',
  form: '<form action="https://form.invalid/"></form><script>document.forms[0].submit()</script>',
  // The site's own frame gets no policy from the window, and holds a foreign one.
  nested: '<iframe src="/unasked/nested-inner"></iframe>',
};
// Those that no policy of the page stops, and that the window itself refuses.
const REFUSED_BY_WINDOW = ["location", "form", "nested"];

scopedTest("an endpoint's site", async (scope, t) => {
  const unasked = Object.fromEntries(
    Object.entries(UNASKED).map(([name, page]) => [`/unasked/${name}`, page]),
  );
  unasked["/unasked/nested-inner"] = '<iframe src="https://nested.invalid/"></iframe>';
  const site = scope.own(
    await startSite({
      ...unasked,
      "/": `<body style="margin: 80px">
        <iframe src="https://frame.invalid/"></iframe>
        <a id="tab" target="_blank" href="https://two.invalid/">新标签</a>
        <button id="popup" onclick="window.open('/next')">弹窗</button>
        <button id="foreign-popup" onclick="window.open('https://three.invalid/')">外站弹窗</button>`,
      "/next": "next",
      "/xhtml": {
        type: "application/xhtml+xml",
        body: `<html xmlns="http://www.w3.org/1999/xhtml"><body>
          <iframe src="https://frame.invalid/xhtml"></iframe></body></html>`,
      },
    }),
  );
  const app = await openLocalPage(scope);
  await showSite(app, site);

  await t.test(
    "is refused every command, even while it is leaving for the local page",
    async () => {
      for (const command of ["get_launcher_state", "plugin:event|listen", "no_such_command"]) {
        assert.deepEqual(await app.call(command), refused(command));
      }
      const posted = await app.run(() => {
        const request = JSON.stringify({ command: "set_no_proxy", args: { enabled: false } });
        return fetch("ipc://localhost/", { method: "POST", body: request }).then(
          () => "answered",
          (error) => error.name,
        );
      });
      assert.equal(posted, "TypeError");
      await app.run(() => {
        const request = JSON.stringify({ command: "set_no_proxy", args: { enabled: false } });
        const call = () =>
          window.dispatchEvent(new CustomEvent("orvana:call", { detail: { id: 0, request } }));
        window.addEventListener("pagehide", call);
        setInterval(call);
        location.assign("orvana://localhost/");
      });
      await app.untilShown("orvana://localhost/");
      assert.equal((await app.call("get_launcher_state")).ok.no_proxy, true);
      await showSite(app, site);
    },
  );

  await t.test("keeps its own links in the window and sends others to the opener", async () => {
    await clickLink(app, "https://one.invalid/");
    await expectOpened(app, ["https://one.invalid/"]);
    await app.click("#tab");
    await expectOpened(app, ["https://one.invalid/", "https://two.invalid/"]);
    await app.click("#foreign-popup");
    await expectOpened(app, [
      "https://one.invalid/",
      "https://two.invalid/",
      "https://three.invalid/",
    ]);
    await app.click("#popup");
    await app.untilShown(`${site.origin}/next`);
  });

  await t.test(
    "opens nothing that the user did not ask for, but still what they click",
    async () => {
      for (const name of Object.keys(UNASKED)) {
        const earlier = app.opened;
        const page = `${site.origin}/unasked/${name}`;
        await app.run((page) => location.assign(page), page);
        await app.untilShown(page);
        // A script's navigation may still be on its way once the page has loaded.
        const refused = new RegExp(`refused a navigation to https://${name}\\.invalid\\b`);
        if (REFUSED_BY_WINDOW.includes(name))
          await waitFor("the refusal", () => refused.test(app.log));
        await app.run((origin) => location.assign(origin), `${site.origin}/`);
        await app.untilShown(`${site.origin}/`);
        await clickLink(app, `https://clicked.invalid/${name}`);
        await expectOpened(app, [...earlier, `https://clicked.invalid/${name}`]);
      }
    },
  );

  await t.test("opens no foreign frame of an XHTML page", async () => {
    const earlier = app.opened;
    await clickLink(app, `${site.origin}/xhtml`);
    await app.untilShown(`${site.origin}/xhtml`);
    await clickLink(app, "https://four.invalid/");
    await expectOpened(app, [...earlier, "https://four.invalid/"]);
    await clickLink(app, `${site.origin}/`);
    await app.untilShown(`${site.origin}/`);
  });

  await t.test("has no handles over its top under the window system's title bar", async () => {
    assert.deepEqual(await pressedAt(app, 30, 18), { dragged: false, x: 30, y: 18 });
    assert.deepEqual(await pressedAt(app, 400, 4), { dragged: false, x: 400, y: 4 });
  });

  const waysBack = {
    "the diagnostics path": () => clickLink(app, "/__orvana_diagnostics__?from=site"),
    "the shortcut": () => app.xdotool("key", "ctrl+shift+l"),
    "the menu item": () => chooseDiagnosticsItem(app),
  };
  for (const [name, goBack] of Object.entries(waysBack)) {
    await t.test(`is left for good by ${name}`, async () => {
      await goBack();
      await app.untilShown(DIAGNOSTICS);
      const earlier = app.opened;
      await clickLink(app, `${site.origin}/`);
      await expectOpened(app, [...earlier, `${site.origin}/`]);
      await showSite(app, site);
    });
  }
});

scopedTest("there is a way back from a dead endpoint and a stubborn site", async (scope) => {
  const app = await openLocalPage(scope);
  await showSite(app, { origin: `http://127.0.0.1:${await unusedPort()}` }, "about:blank");
  await app.xdotool("key", "ctrl+shift+l");
  await app.untilShown(DIAGNOSTICS);

  const site = scope.own(await startSite({ "/": '<body bgcolor="black">' }));
  await showSite(app, site);
  await waitFor("the site", app.display.isBlack);
  await app.run(() => void setInterval(() => window.stop()));
  await chooseDiagnosticsItem(app);
  // The driver's session ends with the site's process.
  await waitFor("the local page", app.display.showsText);
});

// The shipped program in `home` on a display of its own, once its page shows.
async function startShipped(scope, home) {
  const display = await startDisplay(scope, home);
  await display.startWindowManager();
  const child = scope.spawn(built("orvana"), [], { env: { ...home.env, ...display.env } });
  await waitFor("the page", display.showsText);
  return { display, child };
}

scopedTest("the shipped program opens its window, and ends when that is closed", async (scope) => {
  const { display, child } = await startShipped(scope, new Home(scope));
  await waitFor("the program to end", async () => {
    await display.xdotool("key", "ctrl+q");
    return child.exitCode !== null || child.signalCode;
  });
  assert.equal(await child.exited, 0);
});

const webProcesses = (app) =>
  app.home
    .processes()
    .filter(({ command }) => command.includes("WebKitWebProcess"))
    .map(({ pid }) => pid);

// Kills the page's process, and waits for the one that takes its place.
async function crashPage(app) {
  const crashed = webProcesses(app);
  for (const pid of crashed) process.kill(pid, "SIGKILL");
  await waitFor("another process", () => webProcesses(app).some((pid) => !crashed.includes(pid)));
}

scopedTest("a page whose process has crashed is loaded again at once", async (scope) => {
  const app = await openLocalPage(scope);
  await crashPage(app);
  await waitFor("the page", app.display.showsText);
});

scopedTest(
  "a page that crashes again and again gives way to a notice that reloads it",
  async (scope) => {
    const app = await openLocalPage(scope);
    const untilDashboard = () =>
      app.until("the dashboard", () => document.querySelector("#wizard, #tab-content"));
    // Three reloads in a minute, then the notice. The driver's session ends with each process.
    for (let reload = 0; reload < 3; reload++) {
      await crashPage(app);
      await app.reconnect();
      await untilDashboard();
    }
    await crashPage(app);
    await app.reconnect();
    await app.untilShown("orvana://localhost/stopped.html");
    const notice = await app.run(() => document.querySelector(".splash").textContent);
    assert.match(notice, /页面已停止运行[\s\S]*重新加载/);
    await app.click("#btn-reload-page");
    await untilDashboard();
  },
);

scopedTest("the shipped program ends when another program destroys its window", async (scope) => {
  const home = new Home(scope);
  home.write(SETTINGS, JSON.stringify({ onboarding_dismissed: true }));
  const { display, child } = await startShipped(scope, home);
  const id = await display.xdotool("search", "--sync", "--onlyvisible", "--name", "^Orvana$");
  await display.xdotool("windowclose", id);
  await waitFor("the program to end", () => child.exitCode !== null || child.signalCode);
  assert.equal(child.exitCode, 0);
});

// A face of the user's own, found only through their font configuration.
const USER_FONTS = `<?xml version="1.0"?>
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <alias binding="strong"><family>Own Face</family><prefer><family>DejaVu Serif</family></prefer></alias>
</fontconfig>
`;

for (const [where, file, chosen] of [
  ["their configuration directory", ".config/fontconfig/fonts.conf", false],
  ["a file that they name", "own-fonts.conf", true],
]) {
  scopedTest(
    `the user's fonts in ${where} still count, and reach what the program starts as given`,
    async (scope) => {
      const home = new Home(scope);
      home.write(file, USER_FONTS);
      const given = chosen ? home.path(file) : "";
      const app = await openLocalPage(scope, {
        home,
        env: chosen ? { FONTCONFIG_FILE: given } : {},
      });
      const widths = await textWidths(
        app,
        ['"Own Face"', '"DejaVu Serif"', '"Noto Sans CJK SC"'].map((font) => [font, "Orvana 0123"]),
      );
      assert.equal(widths[0], widths[1]);
      assert.notEqual(widths[0], widths[2]);

      home.write(
        "bin/xdg-open",
        '#!/bin/sh\necho "given:$FONTCONFIG_FILE" >> "$HOME/opened"\n',
        0o755,
      );
      await clickLink(app, "https://one.invalid/a");
      await expectOpened(app, [`given:${given}`]);
    },
  );
}

scopedTest("without a display the program says so and ends with status 101", async (scope) => {
  const child = scope.spawn(built("orvana"), [], {
    env: new Home(scope).env,
    stdio: ["ignore", "ignore", "pipe"],
  });
  let errors = "";
  for await (const chunk of child.stderr) errors += chunk;
  assert.match(errors, /^error while running Orvana: cannot open a display$/m);
  assert.equal(await child.exited, 101);
});
