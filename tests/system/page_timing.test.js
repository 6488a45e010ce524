// Answers that come late, and redraws that come at a bad moment.

import assert from "node:assert/strict";
import { startRelay } from "../standins/relay.js";
import { hostedSkill } from "../standins/skill_platforms.js";
import { prepareMarket } from "./support/market.js";
import { Page } from "./support/page.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

scopedTest("the page at awkward moments", async (scope, t) => {
  const relay = scope.own(await startRelay());
  const { launch, leftovers } = await prepareMarket(scope, [hostedSkill("skillhub", "demo")]);
  launch.product = { ...launch.product, relay_url: relay.url };
  const page = await Page.open(scope, launch);
  const sandboxIs = (mode) => page.shows("", `[data-sandbox="${mode}"][aria-pressed="true"]`);

  await t.test("a slow probe does not overwrite a newer one", async () => {
    await page.hold("probe_endpoints");
    await page.openTab("relay");
    await page.untilAnswered();
    await page.call("set_custom_endpoint", { url: scope.own(await startRelay()).origin });
    await page.press("#switch-no-proxy");
    await page.shows("私有自定义节点", "#lines-card:has(#btn-probe:enabled)");
    await page.release();
    assert.match(await page.text("#lines-card"), /私有自定义节点/);
    // The market below needs the proxy again. The rows that a probe's answer draws move the switch
    // down, so it is turned back only now that no answer is due: a click would land on a row.
    await page.press("#switch-no-proxy");
    await page.shows("", "#switch-no-proxy:not(:checked)");
  });

  await t.test("a slow read does not undo what a command has answered", async () => {
    await page.hold("get_remote_overview");
    await page.openTab("remote");
    await page.untilAnswered();
    await page.press('[data-sandbox="read-only"]');
    await sandboxIs("read-only");
    // The read that follows would hide the fault.
    await page.hold("get_remote_overview");
    await page.release();
    await sandboxIs("read-only");
    await page.release();
  });

  await t.test("a control that its own action disabled gets the focus back", async () => {
    await page.hold("update_remote_settings");
    await page.run(() => document.getElementById("btn-rotate-pairing").focus());
    await page.xdotool("key", "space");
    await page.shows("", "#btn-rotate-pairing:disabled");
    await page.release();
    await page.shows("", "#btn-rotate-pairing:enabled:focus");
  });

  await t.test("a redraw swallows no click whose button is down", async () => {
    const { left, fromBottom } = await page.run(() => {
      const button = document.getElementById("btn-save-qq");
      button.scrollIntoView({ block: "center" });
      const { left, top } = button.getBoundingClientRect();
      return { left, fromBottom: innerHeight - top };
    });
    const { x, y, height } = await page.geometry();
    const point = [x + left + 10, y + height - fromBottom + 10].map(Math.round);
    await page.xdotool("mousemove", ...point, "mousedown", 1);
    await page.shows("", "#btn-save-qq:active");
    await page.call("update_remote_settings", { sandboxMode: "workspace-write" });
    await sandboxIs("workspace-write");
    await page.xdotool("mouseup", 1);
    await page.shows("请输入 QQ 机器人 AppID 和 AppSecret", "#toast");
  });

  await t.test("the skill market waits for a composition too", async () => {
    const compose = (type) =>
      page.run((type) => {
        document.activeElement.dispatchEvent(new CompositionEvent(type, { bubbles: true }));
      }, type);
    await page.hold("list_installed_skills");
    await page.openTab("skills");
    await page.press("#skill-query");
    await compose("compositionstart");
    await page.release();
    assert.equal(await page.text('[data-skill-section="installed"]'), "已安装");
    await compose("compositionend");
    await page.shows("已安装 (0)");
  });

  await t.test("an abandoned preparation is released, and leaves a newer one alone", async () => {
    for (let visit = 0; visit < 2; visit++) {
      await page.openTab("overview");
      await page.openTab("skills");
      await page.hold("prepare_skill_install");
      await page.press("#skill-detail-skillhub-0", "#skill-prepare");
    }
    await page.release();
    await page.fill("#skill-query", "redraw");
    await page.shows("正在下载并检查安装包…", "#skill-progress");
    await page.release();
    await page.shows("安装文件预览");
    await page.openTab("overview");
    await waitFor("both releases", () => leftovers().every((name) => name.startsWith(".")));
  });

  await page.check("timing");
});
