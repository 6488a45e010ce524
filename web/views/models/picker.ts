// The list from which the user picks the relay's model. The page never picks one by itself.

import { select, textField } from "../../components/fields";
import { banner } from "../../components/status";
import { dotted, formatTime } from "../../format";
import { attributes, control, html } from "../../html";
import { renderPage } from "../../page";
import type { ModelCapabilityRecord, ModelDirectory } from "../../protocol";
import { type Drafts, isBusy, onDraftChange, readiness, state } from "../../state";
import { onSelectModel } from "../relay/actions";
import { capabilitySources, capabilitySummary } from "./capabilities";

type PickAttribute = "data-pick-model" | "data-onboard-model";

const VENDORS: [value: string, label: string][] = [
  ["all", "所有厂商"],
  ["gpt_codex", "GPT / Codex"],
  ["claude", "Claude"],
  ["gemini", "Gemini"],
  ["grok", "Grok"],
  ["kimi", "Kimi"],
  ["glm", "GLM"],
  ["deepseek", "DeepSeek"],
  ["minimax", "MiniMax"],
  ["unknown", "其他 / 未知厂商"],
];

const DIRECTORY_STATES: Record<ModelDirectory["status"], string> = {
  expired: "缓存目录已过期，请刷新；过期声明不用于启用可选参数",
  stale: "刷新失败，以下为缓存目录",
  failed: "刷新失败，暂无可用缓存",
  empty: "刷新成功，但网关返回空列表",
  current: "模型目录已刷新",
  unknown: "旧配置迁移：能力未知",
};

/** Some thirty lines of evidence a model: only those that the user has asked for are drawn. */
const sourcesAskedFor = new Set<string>();

interface Choice {
  id: string;
  record: ModelCapabilityRecord | undefined;
  /** False for a selected model that has left the directory. */
  listed: boolean;
}

export const NO_KEY = "尚未绑定密钥，请先验证密钥";

export const selectedModel = () => state.selectedModelDraft || readiness().model;

export function modelSectionLabel(): string {
  const count = state.dashboard.launcher.available_models.length;
  return `模型目录（${count} 个可见；获取后由你自行选择）`;
}

export function directoryStatusText({ status, refreshed_at, last_error }: ModelDirectory): string {
  if (!readiness().relayKeyPresent) return NO_KEY;
  const refreshed = refreshed_at ? formatTime(refreshed_at) : "尚无成功刷新记录";
  return dotted(DIRECTORY_STATES[status], refreshed, last_error);
}

function modelChoices(selected: string): Choice[] {
  const { available_models: ids, model_directory } = state.dashboard.launcher;
  const records = new Map(model_directory.models.map((record) => [record.model_id, record]));
  const choices = ids.map((id) => ({ id, record: records.get(id), listed: true }));
  if (selected && !ids.includes(selected)) {
    choices.unshift({ id: selected, record: records.get(selected), listed: false });
  }
  return choices;
}

function passesFilter({ id, record }: Choice): boolean {
  const vendor = record?.vendor ?? "unknown";
  const searchText = `${id} ${record?.display_name ?? ""} ${vendor}`.toLowerCase();
  return (
    searchText.includes(state.modelSearchDraft.trim().toLowerCase()) &&
    ["all", vendor].includes(state.modelVendorFilter)
  );
}

function filterRow() {
  function filterBy(changes: Partial<Drafts>) {
    onDraftChange(changes);
    renderPage();
  }
  const search = (modelSearchDraft: string) => filterBy({ modelSearchDraft });
  return html`<div class="model-filter">
    ${textField("model-search-input", state.modelSearchDraft, search, {
      type: "search",
      label: "搜索模型 ID",
      placeholder: "搜索模型 ID",
    })}
    ${select("model-vendor-filter", {
      label: "按厂商筛选",
      choices: VENDORS,
      current: state.modelVendorFilter,
      onChange: (modelVendorFilter) => filterBy({ modelVendorFilter }),
    })}
  </div>`;
}

function sourcesSection(record: ModelCapabilityRecord) {
  const id = record.model_id;
  function toggle() {
    sourcesAskedFor.add(id);
    renderPage();
  }
  const sources = sourcesAskedFor.has(id) && capabilitySources(record);
  return html`<details ${control(["data-model-sources", id], { toggle })} class="evidence"
    ><summary>查看能力来源</summary>${sources}</details>`;
}

// Without white space between the tags: there may be hundreds of these, redrawn on every event.
function modelItem(choice: Choice, attribute: PickAttribute, selected: string) {
  const { id, record, listed } = choice;
  const name = record?.display_name;
  const status = listed ? capabilitySummary(record) : "已从目录移除；保留选择，未自动替换";
  return html`<li id="model:${id}" ${attributes({ hidden: !passesFilter(choice) })}
    ><button ${control([attribute, id], { click: () => onSelectModel(id) })} type="button"
      class="model-pill" aria-pressed="${String(id === selected)}"
      ${attributes({ disabled: !listed || isBusy() })}>${dotted(name !== id && (name ?? null), id)}</button
    ><p class="capabilities">${status}</p>${record && sourcesSection(record)}</li>`;
}

export function modelPicker(attribute: PickAttribute, { keyPresent }: { keyPresent: boolean }) {
  const ids = state.dashboard.launcher.available_models;
  const selected = selectedModel();
  const choices = modelChoices(selected);
  const awaitsChoice = keyPresent && ids.length > 0 && !ids.includes(selected);
  const guidance = `已从当前密钥获取到 ${ids.length} 个可用模型，请点击下方任意模型确认使用（不会替你自动选择）。`;
  const anyShown = choices.some(passesFilter);
  return html`
    ${awaitsChoice && banner("info", guidance)}
    ${filterRow()}
    <ul id="model-list" class="model-list" ${attributes({ hidden: !anyShown })}>
      ${choices.map((choice) => modelItem(choice, attribute, selected))}
    </ul>
    <p id="model-filter-empty" class="empty-state" ${attributes({ hidden: anyShown || choices.length === 0 })}>
      没有符合筛选条件的模型。
    </p>`;
}
