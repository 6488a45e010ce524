import { invoke } from "../../../bridge";
import type {
  InstalledSkill,
  PreparedInstall,
  SkillCandidate,
  SkillTarget,
} from "../../../protocol";
import type { SkillMarketController } from "./controller";
import { Reading } from "./reading";
import { expandHome, isValidCustomTargetPath, samePath } from "./rules";

export const CUSTOM_TARGET = "custom";

/** A prepared package, and the user's choice of a skill in it and of the directory for that. */
export class Preview {
  stage: "candidate" | "target" = "candidate";
  candidate: SkillCandidate | null = null;
  readonly readme: Reading<string>;
  /** A target's id, or `CUSTOM_TARGET`. */
  targetId: string | null = null;
  customTargetPath = "";

  constructor(
    private readonly market: SkillMarketController,
    readonly prepared: PreparedInstall,
    /** The record that is being updated. */
    readonly update: InstalledSkill | null,
  ) {
    this.readme = new Reading(market.changed);
  }

  /** An update can only come from the skill of the same name. */
  qualifies(candidate: SkillCandidate): boolean {
    return this.update === null || candidate.name === this.update.name;
  }

  /** Skips the first stage when it offers no choice. */
  chooseOnlyCandidate() {
    const [only, ...others] = this.prepared.candidates;
    if (!only || others.length > 0 || !this.qualifies(only)) return;
    this.chooseCandidate(only);
    this.showTargets();
  }

  chooseCandidate(candidate: SkillCandidate) {
    if (!this.#canChoose("candidate") || !this.qualifies(candidate)) return;
    this.candidate = candidate;
    this.targetId = null;
    this.loadCandidateReadme();
  }

  loadCandidateReadme() {
    if (!this.candidate || this.market.busy !== null) return;
    const args = { token: this.prepared.token, candidateId: this.candidate.id };
    this.readme.reset();
    this.readme.load(invoke("read_prepared_skill", args));
  }

  showTargets() {
    if (!this.#canChoose("candidate") || !this.candidate) return;
    this.stage = "target";
    this.targetId ??= this.recommendedTargetId();
    this.market.changed();
  }

  showCandidates() {
    if (!this.#canChoose("target")) return;
    this.stage = "candidate";
    this.targetId = null;
    this.market.changed();
  }

  targets(): SkillTarget[] {
    if (!this.update) return this.market.library.environment.value?.targets ?? [];
    const { id, install_root: path } = this.update;
    return [{ id: `original:${id}`, label: "原安装目录", path, notice: "更新保留原安装位置。" }];
  }

  recommendedTargetId(): string | null {
    const targets = this.targets();
    return (targets.find(({ id }) => id.startsWith("user:")) ?? targets[0])?.id ?? null;
  }

  get isCustom(): boolean {
    return this.targetId === CUSTOM_TARGET;
  }

  /** The chosen one of `targets`. */
  get target(): SkillTarget | undefined {
    return this.targets().find(({ id }) => id === this.targetId);
  }

  /** A listed target, or `CUSTOM_TARGET` unless this is an update. */
  chooseTarget(id: string) {
    const isListed = this.targets().some((target) => target.id === id);
    if (!this.#canChoose("target") || !(isListed || (id === CUSTOM_TARGET && !this.update))) return;
    this.targetId = id;
    this.market.changed();
  }

  setCustomTargetPath(text: string) {
    this.customTargetPath = text;
    this.market.changed();
  }

  installConflict(): string | null {
    const environment = this.market.library.environment.value;
    const home = environment?.user_home;
    // Until the environment tells, as though one case stood for all.
    const ignoreCase = environment?.paths_ignore_case ?? true;
    const root = this.isCustom ? expandHome(this.customTargetPath.trim(), home) : this.target?.path;
    const name = this.candidate?.name;
    if (!root || name === undefined) return null;
    const taken = this.market.library.installed.some(
      (record) =>
        record.id !== this.update?.id &&
        record.name.toLowerCase() === name.toLowerCase() &&
        samePath(record.install_root, root, ignoreCase),
    );
    if (!taken) return null;
    return `目标目录已有同名技能「${name}」，不能覆盖。请选择其他目标，或在已安装列表管理原技能。`;
  }

  canCommit(): boolean {
    const { records, environment } = this.market.library;
    const isValidTarget = this.isCustom
      ? isValidCustomTargetPath(this.customTargetPath)
      : environment.isFresh && this.target !== undefined;
    return this.#canChoose("target") && records.isFresh && isValidTarget && !this.installConflict();
  }

  #canChoose(stage: Preview["stage"]): boolean {
    return this.stage === stage && this.market.busy === null;
  }
}
