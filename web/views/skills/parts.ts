// How a skill is described, wherever it is shown.

import { definitions, mono, type Row } from "../../components/layout";
import { badge, tag } from "../../components/status";
import { html } from "../../html";
import type { MarketSkill, SkillIdentity, SkillSource } from "../../protocol";
import { skillMarket } from "./state/controller";
import { displayPath } from "./state/rules";

export const SOURCE_LABELS: Record<SkillSource, string> = {
  skillhub: "腾讯 SkillHub",
  modelscope: "魔搭 Skills",
  local_zip: "本地 ZIP",
};

export const provided = (text: string | null) => text || "来源未提供";
export const descriptionOf = (skill: MarketSkill) => skill.description || "来源未提供简介";

export function pathLine(path: string) {
  return html`<span class="path mono selectable">${displayPath(path)}</span>`;
}

export function versionRows({ version, revision, reference }: MarketSkill): Row[] {
  return [
    ["版本", mono(provided(version))],
    ["修订", mono(provided(revision))],
    ["分支 / 引用", mono(provided(reference))],
  ];
}

function sourceId({ remote_id, namespace }: SkillIdentity): string {
  const isQualified = namespace === remote_id || remote_id.startsWith(`${namespace}/`);
  return namespace && !isQualified ? `${namespace}/${remote_id}` : remote_id;
}

export function skillMetadata(skill: MarketSkill) {
  return definitions("metadata", [
    ["来源", SOURCE_LABELS[skill.identity.source]],
    ["作者", provided(skill.author)],
    ...versionRows(skill),
    ["来源 ID", mono(sourceId(skill.identity))],
  ]);
}

export function installBadge({ identity }: MarketSkill) {
  const { library } = skillMarket;
  if (!library.records.isFresh) return tag("安装状态待确认");
  const states = library.installedFor(identity).map((record) => record.file_state);
  if (states.length === 0) return tag("未安装");
  const faults = states.filter((state) => state !== "present");
  const present = states.length - faults.length;
  const allMissing = faults.every((state) => state === "missing");
  return [
    present > 0 && badge("success", present > 1 ? `文件已安装 · ${present} 项` : "文件已安装"),
    faults.length > 0 && tag(allMissing ? "安装目录已丢失" : "有安装记录需检查"),
  ];
}
