import assert from "node:assert/strict";
import { mkdirSync, truncateSync } from "node:fs";
import { answer } from "../standins/relay.js";
import { hostedSkill, skillText } from "../standins/skill_platforms.js";
import { zip } from "../standins/zip.js";
import { prepareMarket } from "./support/market.js";
import { HOSTILE, Page } from "./support/page.js";
import { scopedTest } from "./support/scope.js";

async function installInto(page, directory) {
  await page.press('[data-skill-target="custom"]');
  await page.fill("#skill-custom-path", directory);
  await page.check("skills-target");
  await page.press("#skill-commit");
  await page.lacks("#skill-install-preview");
}

scopedTest(
  "a skill is searched, read, installed and uninstalled, and a ZIP is chosen",
  async (scope) => {
    const files = { "SKILL.md": skillText("pdf-tools", { body: `# 用法\n${HOSTILE}` }) };
    const { home, launch, leftovers } = await prepareMarket(scope, [
      hostedSkill("skillhub", "pdf-tools", { files, author: HOSTILE }),
      hostedSkill("skillhub", "slides", { title: "长".repeat(200) }),
      hostedSkill("modelscope", "charts", { description: HOSTILE }),
    ]);
    const page = await Page.open(scope, launch);
    await page.openTab("skills");
    await page.shows("charts");
    // As the sidebar says: no Codex app is installed here.
    await page.shows("请先安装 Codex", ".environment-state");
    assert.doesNotMatch(await page.text(".environment-state"), /已就绪/);
    await page.check("skills");
    await page.fill("#skill-query", "pdf");
    await page.press("#skill-search");
    await page.lacks("#skill-detail-skillhub-1");

    await page.press("#skill-detail-skillhub-0");
    await page.shows("# 用法");
    await page.check("skills-detail");
    await page.press("#skill-prepare");

    await installInto(page, "~/skills");
    assert.equal(home.read("skills/pdf-tools/SKILL.md"), files["SKILL.md"]);

    // Each refusal says what is wrong with the file. A folder is a file that cannot be read.
    home.write("notes.txt", "");
    home.write("empty.zip", "");
    home.write("big.zip", "");
    truncateSync(home.path("big.zip"), 32 * 1024 * 1024 + 1);
    mkdirSync(home.path("folder.zip"));
    const choose = async (name) => {
      await page.until("the chooser", () => !document.getElementById("skill-import").disabled);
      await page.type("#skill-zip-input", home.path(name));
    };
    for (const [name, refusal] of [
      ["notes.txt", "所选文件的名称不以 .zip 结尾"],
      ["empty.zip", "所选文件为空或超过上限"],
      ["folder.zip", "所选文件无法读取"],
      ["big.zip", "所选文件为空或超过上限"],
    ]) {
      await choose(name);
      await page.shows(refusal, "#skill-notice");
    }

    const mine = "中文技能包.zip";
    home.write(mine, zip({ "a/SKILL.md": skillText("a"), "b/SKILL.md": skillText("b") }));
    await choose(mine);
    await page.press("[data-skill-candidate]");
    await page.check("skills-candidates");
    await page.press("#skill-show-targets");
    await installInto(page, "~/skills");
    await page.press('[data-skill-section="installed"]');
    await page.shows("已安装 (2)");

    await page.press('[id^="skill-uninstall-"]');
    await page.check("skills-installed");
    await page.press("#skill-confirm-uninstall");
    await page.shows("已安装 (1)");
    assert.equal(Object.keys(home.files("skills")).length, 1);
    assert.deepEqual(
      leftovers().filter((name) => !name.startsWith(".")),
      [],
    );
    await page.check("skills-uninstalled");
  },
);

scopedTest("each source pages and fails by itself", async (scope) => {
  const skills = Array.from({ length: 30 }, (_, i) => hostedSkill("modelscope", `skill-${i}`));
  const { platforms, launch } = await prepareMarket(scope, skills);
  const page = await Page.open(scope, launch);
  await page.openTab("skills");
  await page.press("#skill-next-modelscope");
  await page.shows("第 2 页 · 来源报告 30 项", "#skill-source-modelscope");
  await page.shows("第 1 页 · 来源报告 0 项", "#skill-source-skillhub");

  platforms.routes["modelscope search"] = answer(500);
  await page.press("#skill-search");
  await page.shows("魔搭 Skills：", "#skill-sources > :first-child");
  platforms.routes = {};
  await page.press("#skill-retry-modelscope");
  await page.shows("第 1 页 · 来源报告 30 项", "#skill-source-modelscope");

  // The limit counts characters, of which each of these is two code units.
  for (const length of [201, 200]) {
    await page.fill("#skill-query", "a");
    await page.run(
      (text) => document.execCommand("insertText", false, text),
      "𠮷".repeat(length - 1),
    );
    await page.press("#skill-search");
    await page.shows(length > 200 ? "200 字以内。" : /没有匹配.*没有匹配/s);
  }
  await page.check("skills-empty");
});

scopedTest("a skill is updated in its place, but never installed over", async (scope) => {
  const demo = hostedSkill("skillhub", "demo");
  const { home, launch } = await prepareMarket(scope, [demo]);
  const page = await Page.open(scope, launch);
  await page.openTab("skills");
  await page.press("#skill-detail-skillhub-0", "#skill-prepare");
  await installInto(page, "~/skills");

  await page.press("#skill-prepare", '[data-skill-target="custom"]');
  for (const [path, refusal] of [
    ["~/skills/../x", "请输入有效的绝对路径"],
    ["~/skills/", "目标目录已有同名技能「demo」"],
    [`${home.path("x")}/.././skills/.`, "目标目录已有同名技能「demo」"],
    ["~//skills//", "目标目录已有同名技能「demo」"],
  ]) {
    await page.fill("#skill-custom-path", path);
    await page.shows(refusal, "#skill-install-preview:has(#skill-commit:disabled)");
  }
  await page.check("skills-conflict");
  await page.press("#skill-cancel-preview");
  await page.lacks("#skill-install-preview");

  const newer = skillText("demo", { body: "新版" });
  Object.assign(demo, { version: "1.1.0", files: { "SKILL.md": newer } });
  await page.press('[data-skill-section="installed"]', '[id^="skill-check-"]');
  await page.press('[id^="skill-update-"]', "#skill-commit");
  await page.shows("已更新「demo」", "#skill-notice");
  assert.equal(home.read("skills/demo/SKILL.md"), newer);
  await page.check("skills-updated");

  // On Linux another folder, whose name only the letter case tells apart.
  await page.press('[data-skill-section="browse"]', "#skill-detail-skillhub-0", "#skill-prepare");
  await installInto(page, home.path("SKILLS/"));
  assert.equal(home.read("SKILLS/demo/SKILL.md"), newer);
  assert.equal(home.read("skills/demo/SKILL.md"), newer);
});
