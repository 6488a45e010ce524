import { actions, button } from "../../components/buttons";
import { card, codeBlock, collapsible, mono } from "../../components/layout";
import { badge, banner, hint, tag } from "../../components/status";
import { dotted, formatTime } from "../../format";
import { type Content, html } from "../../html";
import type { CommandCheck, MarketSkill, RuntimeCheck, SkillVersion } from "../../protocol";
import { reveal } from "../../render/focus";
import { descriptionOf, installBadge, skillMetadata } from "./parts";
import { skillMarket } from "./state/controller";
import { isLocalZip, missingCommands } from "./state/rules";

const { catalog } = skillMarket;
const { detail } = catalog;

/** The id of the button that opened the detail, to which closing it leads back. */
let openerId = "";

export function openDetail(skill: MarketSkill, opener: string) {
  openerId = opener;
  catalog.showDetail(skill);
  reveal("skill-detail", "start");
}

function closeDetail() {
  catalog.closeDetail();
  reveal(openerId);
}

function actionRow(skill: MarketSkill) {
  const url = skill.source_url;
  return actions(
    installBadge(skill),
    url
      ? button("skill-open-source", "打开来源页面", () => skillMarket.openSource(url), {
          size: "small",
          disabled: skillMarket.busy !== null,
        })
      : tag("来源页面未提供"),
    !isLocalZip(skill) &&
      button("skill-prepare", "准备安装", () => skillMarket.install.prepare(skill), {
        kind: "primary",
        size: "small",
        disabled: !skillMarket.isIdle() || !detail.isFresh,
      }),
  );
}

function versionItem({ version, created_at, changelog }: SkillVersion) {
  return html`<li class="selectable">
    ${mono(dotted(version, created_at !== null && formatTime(created_at / 1000)))}
    ${hint(changelog || "平台未提供更新说明")}
  </li>`;
}

function versionHistory() {
  const versions = detail.value?.versions;
  if (detail.loading) return hint("正在读取版本信息…");
  if (!versions?.length) return hint("未取得版本列表；当前可获取的版本、提交或分支见上方。");
  return collapsible(
    "skill-versions",
    { title: `平台返回 ${versions.length} 条版本记录` },
    html`<ul class="stack tight versions">${versions.map(versionItem)}</ul>`,
    hint("准备安装时会重新取得平台当前可用版本，并在安装预览中显示。"),
  );
}

function commandList(label: string, commands: CommandCheck[]) {
  const item = ({ name, found }: CommandCheck) =>
    html`<li>${mono(name)}${found ? badge("success", "本机已有") : tag("本机未找到")}</li>`;
  return commands.length > 0 && html`${hint(label)}<ul class="commands">${commands.map(item)}</ul>`;
}

function runtimeVerdict(runtime: RuntimeCheck) {
  const missing = missingCommands(runtime);
  if (!missing) return hint("本机已具备所需命令。");
  return [
    banner(
      "error",
      `缺少 ${missing}。技能可以先装上，但 Codex 用到它时会失败，请先自行安装这些命令。`,
    ),
    runtime.hints.length > 0 && [
      hint("技能作者给出的安装方式（在终端运行）："),
      codeBlock("skill-runtime-hints", runtime.hints.join("\n")),
    ],
  ];
}

function runtimeBlock({ requirements }: MarketSkill) {
  if (detail.loading) return hint("正在检查…");
  const runtime = detail.value?.runtime;
  const unchecked = requirements
    ? "没有识别到需要额外安装的命令，可展开平台原文确认。"
    : "来源没有声明需要额外安装的命令。";
  return [
    runtime
      ? [
          commandList("需要以下命令：", runtime.required),
          commandList("需要以下命令之一：", runtime.any_of),
          runtimeVerdict(runtime),
        ]
      : hint(unchecked),
    requirements &&
      collapsible(
        "skill-requirements",
        { title: "平台原文声明" },
        codeBlock("skill-requirements-text", requirements),
      ),
  ];
}

function readme(summary: MarketSkill) {
  if (detail.loading) return hint("正在获取完整说明…");
  if (detail.error !== null) {
    const retry = () => catalog.showDetail(summary);
    const retryButton = button("skill-retry-detail", "重试详情", retry, { size: "small" });
    return banner("error", `详情加载失败：${detail.error}`, retryButton);
  }
  const text = detail.value?.readme;
  return text ? codeBlock("skill-readme", text, "readme") : hint("未提供可展示的 README 内容。");
}

function part(title: string, body: Content) {
  return html`<section class="stack tight ruled"><h3>${title}</h3>${body}</section>`;
}

export function detailPanel() {
  const { summary } = catalog;
  if (!summary) return null;
  const skill = detail.value?.skill ?? summary;
  return card(
    "skill-detail",
    {
      title: skill.name,
      subline: descriptionOf(skill),
      aside: button("skill-close-detail", "关闭详情", closeDetail, { size: "small" }),
      focusable: true,
    },
    actionRow(skill),
    skillMetadata(skill),
    part("版本记录", versionHistory()),
    part("运行需要", runtimeBlock(skill)),
    banner("info", detail.value?.notice),
    part("完整 README / SKILL.md · 只读文本", readme(summary)),
  );
}
