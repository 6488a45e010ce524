import { actions, button, submitButton } from "../../components/buttons";
import { labelled, select, textField } from "../../components/fields";
import { card, spread } from "../../components/layout";
import { banner, emptyState, hint } from "../../components/status";
import { dotted } from "../../format";
import { control, html } from "../../html";
import type { MarketSkill, MarketSource } from "../../protocol";
import { detailPanel, openDetail } from "./detail";
import { descriptionOf, installBadge, provided, SOURCE_LABELS } from "./parts";
import type { SourceChoice, SourceState } from "./state/catalog";
import { skillMarket } from "./state/controller";

const { catalog } = skillMarket;

function searchForm() {
  const field = textField(
    "skill-query",
    catalog.queryDraft,
    (text) => catalog.setQueryDraft(text),
    {
      type: "search",
      placeholder: "搜索技能名称或关键词",
    },
  );
  const source = select<SourceChoice>("skill-source", {
    choices: [
      ["all", "全部来源"],
      ["skillhub", SOURCE_LABELS.skillhub],
      ["modelscope", SOURCE_LABELS.modelscope],
    ],
    current: catalog.source,
    onChange: (source) => catalog.search(source),
  });
  const submit = () => catalog.search();
  return html`<form ${control("skill-search-form", { submit })} class="skill-search" role="search">
    ${labelled("skill-query", "搜索 Skill", field)}
    ${labelled("skill-source", "来源", source)}
    ${submitButton("skill-search", "搜索", { kind: "primary", disabled: catalog.isSearching() })}
  </form>`;
}

function result(skill: MarketSkill, index: number) {
  const { identity, version, revision, reference } = skill;
  const versions = dotted(
    version && `版本 ${version}`,
    revision && `修订 ${revision}`,
    reference && `分支 / 引用 ${reference}`,
  );
  const origin = dotted(`作者：${provided(skill.author)}`, SOURCE_LABELS[identity.source]);
  const opener = `skill-detail-${identity.source}-${index}`;
  return html`<li class="skill-item">
    ${spread(html`<h3 class="selectable">${skill.name}</h3>`, actions(installBadge(skill)))}
    <p class="hint three-lines selectable">${descriptionOf(skill)}</p>
    ${spread(
      html`<div class="meta selectable">${versions && html`<p>${versions}</p>`}<p>${origin}</p></div>`,
      button(opener, "查看详情", () => openDetail(skill, opener), {
        size: "small",
        disabled: catalog.isLoadingDetailOf(skill),
      }),
    )}
  </li>`;
}

function results({ loading, value }: SourceState) {
  if (loading) return emptyState("正在加载此来源…");
  if (!value) return emptyState("选择来源并搜索 Skill。");
  if (value.items.length === 0)
    return emptyState("此来源当前页没有匹配的 Skill，可更换关键词或来源。");
  return html`<ul class="list">${value.items.map(result)}</ul>`;
}

function pagination(source: MarketSource) {
  const { page, hasPrevious, hasNext } = catalog.sources[source];
  const turn = (name: string, label: string, step: 1 | -1, possible: boolean) =>
    button(`skill-${name}-${source}`, label, () => catalog.changePage(source, step), {
      size: "small",
      disabled: !possible,
    });
  return html`<nav class="spread" aria-label="${SOURCE_LABELS[source]} 分页">
    ${turn("previous", "上一页", -1, hasPrevious)}
    ${hint(`第 ${page} 页`)}
    ${turn("next", "下一页", 1, hasNext)}
  </nav>`;
}

function sourceCard(source: MarketSource) {
  const state = catalog.sources[source];
  const title = SOURCE_LABELS[source];
  const total = state.value?.total ?? null;
  const subline = dotted(
    `第 ${state.page} 页`,
    total === null ? "来源未提供总量" : `来源报告 ${total} 项`,
  );
  return card(
    `skill-source-${source}`,
    { title, subline, label: `${title} 搜索结果`, loading: state.loading },
    banner("info", state.value?.notice),
    results(state),
    pagination(source),
  );
}

function failedSource(source: MarketSource) {
  return banner(
    "error",
    `${SOURCE_LABELS[source]}：${catalog.sources[source].error}`,
    button(`skill-retry-${source}`, "重试", () => catalog.retrySource(source), { size: "small" }),
  );
}

function sourceGrid() {
  const visible = catalog.visibleSources();
  const failed = visible.filter((source) => catalog.sources[source].error !== null);
  const healthy = visible.filter((source) => !failed.includes(source));
  return html`<div id="skill-sources" class="${failed.length > 0 ? "stack" : "source-grid"}">
    ${failed.map(failedSource)}${healthy.map(sourceCard)}
  </div>`;
}

export function browseSection() {
  return [
    html`<div class="stack tight">
      ${searchForm()}${hint("各来源独立分页，保留来源返回的顺序与总量信息。")}
    </div>`,
    detailPanel(),
    sourceGrid(),
  ];
}
