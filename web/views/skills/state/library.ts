import { invoke, type Outcome, settle } from "../../../bridge";
import { success } from "../../../page";
import type {
  InstalledSkill,
  SkillEnvironment,
  SkillIdentity,
  SkillUpdate,
} from "../../../protocol";
import type { SkillMarketController } from "./controller";
import { Reading } from "./reading";
import { sameIdentity } from "./rules";

/** What is on this machine: where skills can go, and those that are installed. */
export class Library {
  readonly environment: Reading<SkillEnvironment>;
  readonly records: Reading<InstalledSkill[]>;
  /** The last update check of each record. */
  readonly updates = new Map<string, Outcome<SkillUpdate>>();
  /** The record whose uninstalling waits for confirmation. */
  uninstallId: string | null = null;

  constructor(private readonly market: SkillMarketController) {
    this.environment = new Reading(market.changed);
    this.records = new Reading(market.changed);
  }

  get installed(): InstalledSkill[] {
    return this.records.value ?? [];
  }

  installedFor(identity: SkillIdentity): InstalledSkill[] {
    return this.installed.filter(({ skill }) => sameIdentity(skill.identity, identity));
  }

  refreshEnvironment() {
    if (this.environment.loading) return;
    this.environment.load(invoke("get_skill_environment", {}), () => {
      if (this.environment.error === null) this.market.install.followEnvironment();
      else this.environment.value = null;
    });
  }

  refreshInstalled() {
    if (!this.records.loading) this.records.load(invoke("list_installed_skills", {}));
  }

  /** Takes in what a command has changed, which a read begun earlier would not show. */
  replaceRecords(ids: (string | undefined)[], ...added: InstalledSkill[]) {
    this.records.abandon();
    this.records.value = [...this.installed.filter(({ id }) => !ids.includes(id)), ...added];
    for (const id of ids) if (id) this.updates.delete(id);
  }

  hasUpdate({ id }: InstalledSkill): boolean {
    return this.updates.get(id)?.value?.status === "available";
  }

  checkUpdate({ id, file_state }: InstalledSkill) {
    if (!this.market.isIdle() || file_state !== "present") return;
    this.market.run(`check:${id}`, async () => {
      this.updates.delete(id);
      this.updates.set(id, await settle(invoke("check_skill_update", { id })));
    });
  }

  requestUninstall(id: string) {
    if (!this.market.isIdle()) return;
    this.uninstallId = id;
    this.market.changed();
  }

  cancelUninstall() {
    if (this.market.busy !== null) return;
    this.uninstallId = null;
    this.market.changed();
  }

  confirmUninstall({ id, file_state }: InstalledSkill) {
    if (this.uninstallId !== id) return;
    this.market.run(`uninstall:${id}`, async () => {
      await invoke("uninstall_skill", { id });
      this.replaceRecords([id]);
      this.uninstallId = null;
      this.market.notice = success(
        file_state === "missing"
          ? "失效安装记录已清除，未删除任何文件。"
          : "技能文件已卸载。新开的 Codex 对话不会再加载它；已打开的对话请重启 Codex。",
      );
    });
  }

  openDirectory(id: string) {
    this.market.run(`directory:${id}`, () => invoke("open_skill_directory", { id }));
  }

  abandon() {
    this.environment.abandon();
    this.records.abandon();
    this.uninstallId = null;
  }
}
