import { button, segmented } from "../../components/buttons";
import { panelHeader } from "../../components/layout";
import { banner, hint, noticeBanner } from "../../components/status";
import { control, html } from "../../html";
import { reveal } from "../../render/focus";
import { browseSection } from "./browse";
import { environmentCard } from "./environment";
import { installPreview } from "./install_preview";
import { installedSection } from "./installed";
import { type Section, skillMarket } from "./state/controller";

const FILE_CHOOSER = "skill-zip-input";

function importButton() {
  function change(event: Event) {
    const chooser = event.target as HTMLInputElement;
    const file = chooser.files?.[0];
    // Or choosing the same file again would be no change.
    chooser.value = "";
    if (file) skillMarket.install.prepareLocal(file);
  }
  const choose = () => document.getElementById(FILE_CHOOSER)?.click();
  return html`
    ${button("skill-import", "导入本地 ZIP", choose, { disabled: !skillMarket.isIdle() })}
    <input ${control(FILE_CHOOSER, { change })} type="file" hidden
      accept=".zip,application/zip,application/x-zip-compressed">`;
}

function progressBanner() {
  const { busy } = skillMarket;
  if (busy !== "prepare" && busy !== "import") return null;
  const text = busy === "prepare" ? "正在下载并检查安装包…" : "正在读取并检查本地 ZIP…";
  return html`<div id="skill-progress" class="notice">${banner("info", text)}</div>`;
}

function sectionSwitch() {
  const { value, error } = skillMarket.library.records;
  return segmented<Section>({
    label: "Skill 市场分区",
    attribute: "data-skill-section",
    choices: [
      ["browse", "浏览市场"],
      ["installed", value && error === null ? `已安装 (${value.length})` : "已安装"],
    ],
    current: skillMarket.section,
    onChoose: (section) => skillMarket.setSection(section),
  });
}

/** Drawn with the page, so that it shares the page's care for focus and unfinished input. */
class SkillMarketView {
  #previewToken: string | undefined;

  render() {
    const { preview } = skillMarket.install;
    return html`<div class="skill-market stack">
      ${panelHeader("Skill 市场", "浏览腾讯 SkillHub 与魔搭 Skills 的技能，或导入本地 ZIP。", importButton())}
      ${hint("本地 ZIP 上限 32 MiB；选择文件后先预览技能与安装目录。")}
      ${noticeBanner("skill-notice", skillMarket.notice)}
      ${progressBanner()}
      ${environmentCard()}
      ${preview && installPreview(preview)}
      ${sectionSwitch()}
      ${skillMarket.section === "browse" ? browseSection() : installedSection()}
    </div>`;
  }

  /** Called after every draw, with the host if the tab is shown. */
  attach(host: HTMLElement | null) {
    if (host && !skillMarket.active) skillMarket.activate();
    if (!host && skillMarket.active) skillMarket.deactivate();

    const token = skillMarket.install.preview?.prepared.token;
    if (token !== undefined && token !== this.#previewToken) reveal("skill-install-preview");
    this.#previewToken = token;
  }
}

export const skillMarketView = new SkillMarketView();
