// The phone's tab, and the update that has to wait for a phone's task.

import assert from "node:assert/strict";
import { describe } from "node:test";
import { Feishu } from "../standins/feishu.js";
import { Hub } from "../standins/hub.js";
import { Qq } from "../standins/qq.js";
import { stall } from "../standins/relay.js";
import { createSigner, startUpdateFeed, updatePackage } from "../standins/update_feed.js";
import { WeChat } from "../standins/wechat.js";
import { HOSTILE, Page } from "./support/page.js";
import { Desk, REMOTE_SETTINGS } from "./support/phone.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

async function start(scope, platforms, options) {
  const desk = await Desk.open(scope, platforms, options);
  const page = await desk.showWindow();
  await page.openTab("remote");
  return { desk, page };
}

describe("the phone's screens", { concurrency: 2 }, () => {
  scopedTest(
    "WeChat is bound by its code, stopped, and unbound after a question",
    async (scope) => {
      const { desk, page } = await start(scope, { wechat: WeChat }, { bound: false });
      const { wechat } = desk;
      await page.check("remote");
      await page.press("#btn-qr-wechat");
      await page.shows("扫一扫", "#qr-card");
      await page.check("remote-code");
      await page.press("#btn-cancel-qr");
      await page.lacks("#qr-card");

      wechat.confirm();
      await page.press("#btn-qr-wechat");
      await page.shows("1 个通道在线");
      await desk.say("wechat", `/cd ${HOSTILE}`);
      await page.shows(HOSTILE, "#remote-log");
      await page.press("#btn-listen-wechat");
      await page.shows("启动监听", "#btn-listen-wechat");

      await page.press("#btn-unbind-wechat", "#btn-cancel-unbind", "#btn-unbind-wechat");
      await page.check("remote-unbind");
      assert.equal(desk.settings.wechat.bot_token, wechat.token);
      await page.press("#btn-confirm-unbind");
      await page.shows("微信扫码绑定", "#btn-qr-wechat");
      assert.equal(desk.settings.wechat.bot_token, null);
      await page.check("remote-log");
    },
  );

  scopedTest("credentials, the pairing code, the settings and the hub", async (scope) => {
    const { desk, page } = await start(
      scope,
      { feishu: Feishu, qq: Qq, cloud_hub: Hub },
      { bound: false },
    );
    const enter = async (name, secret) => {
      await page.fill(`#${name}-app-id-input`, desk[name].appId);
      await page.fill(`#${name}-app-secret-input`, secret);
      await page.press(`#btn-save-${name}`);
    };
    await enter("qq", "wrong");
    await page.shows("QQ 机器人鉴权被拒绝", "#toast");
    await enter("qq", desk.qq.appSecret);
    await page.shows("1 个通道在线");
    await page.press("#feishu-details summary");
    await enter("feishu", desk.feishu.appSecret);
    await page.shows("2 个通道在线");
    assert.doesNotMatch(await page.run(() => document.body.innerHTML), /-app-secret"/);
    await page.check("remote-bots");

    const issued = desk.settings.pairing_code;
    await page.press("#btn-rotate-pairing");
    await waitFor("a new code", () => desk.settings.pairing_code !== issued);
    await page.shows(desk.settings.pairing_code, "#pairing-code");
    assert.match(await desk.say("qq", await page.text("#pairing-code")), /^配对成功/);

    await page.press('[data-sandbox="read-only"]', '[data-effort="high"]');
    // A directory typed while another setting is being saved is kept when that answers.
    await page.hold("update_remote_settings");
    await page.press("#switch-auto-preview");
    await page.fill("#remote-cwd-input", desk.home.root);
    await page.release();
    await page.shows("手机远程策略已更新", "#toast");
    await page.press("#btn-save-remote-cwd");
    await page.check("remote-settings");
    await page.fill("#hub-device-input", "study");
    await page.press("#btn-toggle-hub");
    assert.equal((await waitFor("the hub", () => desk.cloud_hub.hellos[0])).device_name, "study");
    const { sandbox_mode, reasoning_effort, auto_publish_preview, default_cwd } = desk.settings;
    assert.deepEqual(
      [sandbox_mode, reasoning_effort, auto_publish_preview, default_cwd],
      ["read-only", "high", true, desk.home.root],
    );
    await page.shows("断开云端协同");
    await page.check("remote-hub");
  });

  scopedTest(
    "a redraw keeps the focus, the selection, open sections and a composition",
    async (scope) => {
      const { desk, page } = await start(scope, { wechat: WeChat });
      const field = "#feishu-app-id-input";
      const compose = (type) =>
        page.run(
          (type) =>
            document.activeElement.dispatchEvent(new CompositionEvent(type, { bubbles: true })),
          type,
        );
      const typing = () =>
        page.run(() => {
          const { id, value, selectionStart, selectionEnd } = document.activeElement;
          return [
            id,
            value,
            selectionStart,
            selectionEnd,
            document.getElementById("feishu-details").open,
          ];
        });
      await page.press("#feishu-details summary");
      await page.fill(field, "cli_typed");
      await page.run(() => document.activeElement.setSelectionRange(2, 5));
      await desk.say("wechat", "/ls first");
      await page.shows("/ls first", "#remote-log");
      assert.deepEqual(await typing(), [field.slice(1), "cli_typed", 2, 5, true]);

      await compose("compositionstart");
      await desk.say("wechat", "/ls second");
      await page.call("get_remote_overview");
      assert.doesNotMatch(await page.text("#remote-log"), /second/);
      await compose("compositionend");
      await page.shows("/ls second", "#remote-log");
      await page.check("remote-typing");
    },
  );

  scopedTest("settings that cannot be read are said on the tab", async (scope) => {
    const desk = await Desk.open(scope, {}, { bound: false });
    await desk.quit();
    desk.home.write(REMOTE_SETTINGS, '{"wechat":{"bot_token":"the only copy"', 0o600);
    const page = await Page.open(scope, { home: desk.home, product: desk.product });
    await page.openTab("remote");
    await page.shows(/远程通道配置文件无法读取，已另存为 remote-channels\.json\.unreadable-/);
    await page.shows("微信扫码绑定", "#btn-qr-wechat");
    await page.check("remote-unreadable");
  });

  scopedTest(
    "an update is blocked by a running task, queued, and then started once",
    async (scope) => {
      const desk = await Desk.open(scope, { wechat: WeChat });
      const feed = scope.own(await startUpdateFeed(desk.home.path("key")));
      // Signed by a stranger, so that it is downloaded but never takes the harness's place.
      const bytes = updatePackage({ orvana: "" });
      feed.publish("99.0.0", bytes, {
        notes: HOSTILE,
        signature: createSigner(desk.home.path("other")).sign(bytes),
      });
      const downloads = () => feed.requests.filter(({ path }) => path.endsWith(".tar.gz")).length;
      const page = await desk.showWindow(feed.product);
      await page.openTab("overview");
      await page.shows(HOSTILE, "#update-banner");

      desk.relay.routes.responses = stall;
      desk.wechat.deliver("/fast wait");
      await page.shows("远程任务尚未结束（1 个", "#update-banner");
      await page.check("update-blocked");
      await page.press("#btn-update-action");
      await page.shows("已预约", "#update-banner");
      assert.equal(downloads(), 0);

      desk.wechat.deliver("/stop");
      await page.shows("不是由官方密钥签名的", "#toast");
      await page.shows("立即更新并重启", "#btn-update-action");
      assert.equal(downloads(), 1);
      await page.check("update-failed");
    },
  );
});
