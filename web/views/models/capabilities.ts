// What the evidence says of a model, in words. Evidence that is not current never counts.

import { dotted, formatNumber, formatTime } from "../../format";
import { html } from "../../html";
import type { CapabilitySet, ClaimName, Evidence, ModelCapabilityRecord } from "../../protocol";

const EVIDENCE_LIFE_SECONDS = 86_400;

const CLAIM_LABELS: Record<ClaimName, string> = {
  responses_protocol: "Responses 协议",
  chat_completions_protocol: "Chat Completions 协议",
  anthropic_messages_protocol: "Anthropic Messages 协议",
  gemini_protocol: "Gemini 协议",
  text_input: "文字输入",
  image_input: "图片输入",
  streaming_output: "流式输出",
  standard_function_tools: "标准函数工具",
  codex_tools: "Codex 工具格式",
  parallel_tool_calls: "并行工具调用",
  verbosity: "Verbosity",
};

function isCurrent({ observed_at }: Evidence): boolean {
  const age = Math.floor(Date.now() / 1000) - observed_at;
  return age >= 0 && age < EVIDENCE_LIFE_SECONDS;
}

const currentEvidence = (evidence: Evidence[]) => evidence.filter(isCurrent);
const says = (evidence: Evidence[], state: Evidence["claim_state"]) =>
  evidence.some((item) => item.claim_state === state);
const unknownLabel = (evidence: Evidence[]) => (evidence.length > 0 ? "未知/证据过期" : "未知");

function claimState(evidence: Evidence[]) {
  const current = currentEvidence(evidence);
  if (says(current, "unsupported")) return "unsupported";
  return says(current, "supported") ? "supported" : "unknown";
}

function claimLabel(evidence: Evidence[]): string {
  const current = currentEvidence(evidence);
  if (current.length === 0) return unknownLabel(evidence);
  const supported = says(current, "supported");
  const unsupported = says(current, "unsupported");
  const measured = current.some((item) => item.validation_scope.includes("measured"));
  if (supported && unsupported) return "声明冲突·限制生效";
  if (supported) return measured ? "实测通过" : "声明支持";
  if (unsupported) return measured ? "实测不支持" : "声明不支持";
  return "未知";
}

function limitLabel(value: number | null, evidence: Evidence[]): string {
  if (value === null || !evidence.some(isCurrent)) return unknownLabel(evidence);
  return `${formatNumber(value)}（声明）`;
}

function responsesText(evidence: Evidence[]): string {
  const state = claimState(evidence);
  if (state === "unknown") return "协议待验证";
  return dotted(claimLabel(evidence), state === "unsupported" && "协议不兼容");
}

/** The two forms in which a request carries its reasoning effort; another shows as it is. */
const PARAMETER_FORMS: Record<string, string> = {
  "reasoning.effort": "对象参数",
  reasoning_effort: "顶层参数",
};
const parameterForm = (form: string) => PARAMETER_FORMS[form] ?? form;

function reasoningText(set: CapabilitySet): string {
  if (!set.reasoning_evidence.some(isCurrent)) return unknownLabel(set.reasoning_evidence);
  if (set.reasoning_parameter_conflict || set.reasoning_efforts_conflict) return "声明冲突·未知";
  const efforts = set.reasoning_efforts.join("/") || "档位未知";
  const form = set.reasoning_parameter ? parameterForm(set.reasoning_parameter) : "参数形式未知";
  return `${form}：${efforts}（声明）`;
}

export function capabilitySummary(record: ModelCapabilityRecord | undefined): string {
  if (!record) return "能力未知";
  const set = record.relay;
  const label = (claim: ClaimName) => claimLabel(set[claim].evidence);
  return dotted(
    `Responses ${responsesText(set.responses_protocol.evidence)}`,
    `文字 ${label("text_input")}`,
    `图片 ${label("image_input")}`,
    `流式 ${label("streaming_output")}`,
    `函数工具 ${label("standard_function_tools")}`,
    `Codex 工具 ${label("codex_tools")}`,
    `并行工具 ${label("parallel_tool_calls")}`,
    `推理 ${reasoningText(set)}`,
    `Verbosity ${label("verbosity")}`,
    `上下文 ${limitLabel(set.context_window_tokens, set.context_window_evidence)}`,
    `最大输出 ${limitLabel(set.max_output_tokens, set.max_output_evidence)}`,
  );
}

function evidenceText(item: Evidence): string {
  const { source, validation_scope, observed_at } = item;
  return dotted(
    source,
    isCurrent(item) ? "有效" : "过期",
    validation_scope,
    formatTime(observed_at),
  );
}

function evidenceLine(label: string, value: string, evidence: Evidence[], none = "") {
  const sources = evidence.map(evidenceText).join("；") || none;
  return html`<li>${label}：${value} <span class="muted">${sources}</span></li>`;
}

function setSources(title: string, set: CapabilitySet) {
  const claims = (Object.keys(CLAIM_LABELS) as ClaimName[]).map((name) =>
    evidenceLine(
      CLAIM_LABELS[name],
      claimLabel(set[name].evidence),
      set[name].evidence,
      "无声明来源",
    ),
  );
  const form = set.reasoning_parameter ? parameterForm(set.reasoning_parameter) : "未知";
  const reasoning = `${form} ${set.reasoning_efforts.join("/")}`;
  const tokens = (count: number | null) => (count === null ? "未知" : formatNumber(count));
  return html`<section>
    <strong>${title}</strong>
    <ul>
      ${claims}
      ${evidenceLine("推理参数", reasoning, set.reasoning_evidence)}
      ${evidenceLine("上下文长度", tokens(set.context_window_tokens), set.context_window_evidence)}
      ${evidenceLine("最大输出", tokens(set.max_output_tokens), set.max_output_evidence)}
    </ul>
  </section>`;
}

export function capabilitySources({ relay, native, directory_evidence }: ModelCapabilityRecord) {
  const listings = directory_evidence.map(({ source, observed_at, validation_scope }) =>
    dotted(source, formatTime(observed_at), validation_scope),
  );
  return [
    setSources("当前中转线路声明", relay),
    setSources("模型原生声明", native),
    html`<p>模型目录：${listings.join("；") || "无目录来源"}</p>`,
  ];
}
