import assert from "node:assert/strict";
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

    home.write("mine.zip", zip({ "a/SKILL.md": skillText("a"), "b/SKILL.md": skillText("b") }));
    await page.until("the chooser", () => !document.getElementById("skill-import").disabled);
    await page.type("#skill-zip-input", home.path("mine.zip"));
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
