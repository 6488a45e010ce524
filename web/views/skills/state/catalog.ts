import { invoke } from "../../../bridge";
import type { MarketSkill, MarketSource, SearchPage, SkillDetail } from "../../../protocol";
import type { SkillMarketController } from "./controller";
import { Reading } from "./reading";
import { isLocalZip, sameIdentity } from "./rules";

const MAX_QUERY_CHARACTERS = 200;
const QUERY_TOO_LONG = `搜索关键词请控制在 ${MAX_QUERY_CHARACTERS} 字以内。`;
const MAX_PAGE = 10_000;

export type SourceChoice = MarketSource | "all";

/** One source's page of results. */
export class SourceState extends Reading<SearchPage> {
  page = 1;

  get hasPrevious(): boolean {
    return !this.loading && this.page > 1;
  }

  get hasNext(): boolean {
    return Boolean(this.value?.has_more) && this.page < MAX_PAGE;
  }
}

async function readPage(query: string, source: MarketSource, page: number): Promise<SearchPage> {
  const pages = await invoke("search_skills", { query, source, page });
  const found = pages.find((answer) => answer.source === source && answer.page === page);
  if (!found) throw new Error("该来源没有返回当前页的数据，请重试。");
  if (found.error) throw new Error(found.error);
  return found;
}

async function readDetail(skill: MarketSkill): Promise<SkillDetail> {
  if (isLocalZip(skill)) {
    const notice = "本地 ZIP 的完整说明保存在安装目录的 SKILL.md 中，可从已安装列表打开目录查看。";
    return { skill, readme: null, versions: null, runtime: null, notice };
  }
  const detail = await invoke("get_skill_detail", { identity: skill.identity });
  if (!sameIdentity(detail.skill.identity, skill.identity)) {
    throw new Error("来源返回的技能身份与所选项目不一致。");
  }
  return detail;
}

/** Searching the sources, each with its own paging, and the one open detail. */
export class Catalog {
  queryDraft = "";
  /** The trimmed text of the last search. */
  query = "";
  source: SourceChoice = "all";
  readonly sources: Record<MarketSource, SourceState>;
  /** The skill whose detail is open, as it was listed. */
  summary: MarketSkill | null = null;
  readonly detail: Reading<SkillDetail>;

  constructor(private readonly market: SkillMarketController) {
    const { changed } = market;
    this.sources = { skillhub: new SourceState(changed), modelscope: new SourceState(changed) };
    this.detail = new Reading(changed);
  }

  visibleSources(): MarketSource[] {
    return this.source === "all" ? ["skillhub", "modelscope"] : [this.source];
  }

  setQueryDraft(text: string) {
    this.queryDraft = text;
    this.market.changed();
  }

  /** Whether the search for the draft is running already. */
  isSearching(): boolean {
    const loading = this.visibleSources().some((source) => this.sources[source].loading);
    return loading && this.queryDraft.trim() === this.query;
  }

  search(source = this.source) {
    if (source === this.source && this.isSearching()) return;
    const query = this.queryDraft.trim();
    if ([...query].length > MAX_QUERY_CHARACTERS) return this.market.fail(QUERY_TOO_LONG);
    if (this.market.notice?.text === QUERY_TOO_LONG) this.market.notice = null;
    this.query = query;
    this.source = source;
    this.#dropDetail();
    for (const state of Object.values(this.sources)) {
      state.reset();
      state.page = 1;
    }
    this.loadMissing();
  }

  /** Loads the visible sources that have neither an answer nor a failure. */
  loadMissing() {
    for (const source of this.visibleSources()) {
      const { value, error } = this.sources[source];
      if (value === null && error === null) this.retrySource(source);
    }
  }

  changePage(source: MarketSource, step: 1 | -1) {
    const state = this.sources[source];
    if (!(step > 0 ? state.hasNext : state.hasPrevious)) return;
    this.#dropDetail();
    this.#loadSource(source, state.page + step);
  }

  retrySource(source: MarketSource) {
    const { loading, page } = this.sources[source];
    if (!loading) this.#loadSource(source, page);
  }

  #loadSource(source: MarketSource, page: number) {
    const state = this.sources[source];
    state.reset();
    state.page = page;
    state.load(readPage(this.query, source, page));
  }

  showsDetailOf(skill: MarketSkill): boolean {
    return this.summary !== null && sameIdentity(this.summary.identity, skill.identity);
  }

  isLoadingDetailOf(skill: MarketSkill): boolean {
    return this.detail.loading && this.showsDetailOf(skill);
  }

  showDetail(skill: MarketSkill) {
    if (this.isLoadingDetailOf(skill)) return;
    this.detail.reset();
    this.summary = skill;
    this.detail.load(readDetail(skill));
  }

  closeDetail() {
    this.#dropDetail();
    this.market.changed();
  }

  #dropDetail() {
    this.summary = null;
    this.detail.reset();
  }

  abandon() {
    for (const state of Object.values(this.sources)) state.abandon();
    this.#dropDetail();
  }
}
