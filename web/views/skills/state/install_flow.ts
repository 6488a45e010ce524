import { invoke, settle } from "../../../bridge";
import { Generation } from "../../../generation";
import { failure, success } from "../../../page";
import type { InstalledSkill, MarketSkill, PreparedInstall } from "../../../protocol";
import type { SkillMarketController } from "./controller";
import { readFileAsBase64, refusalBeforeReading } from "./local_zip";
import { Preview } from "./preview";
import { displayPath, isLocalZip } from "./rules";

function installedText({ update, target }: Preview, { name, install_path }: InstalledSkill) {
  return (
    `${update ? "已更新" : "已安装"}「${name}」到 ${displayPath(install_path)}。${target?.notice ?? ""}` +
    "新开的 Codex 对话会自动加载；如果没有出现，请重启 Codex。"
  );
}

/** Prepares a package, previews it and commits it. No package is left behind unreleased. */
export class InstallFlow {
  preview: Preview | null = null;
  readonly #prepareGeneration = new Generation();

  constructor(private readonly market: SkillMarketController) {}

  prepare(skill: MarketSkill, update: InstalledSkill | null = null) {
    if (isLocalZip(skill) || (update && !this.market.library.hasUpdate(update))) return;
    const { identity } = skill;
    this.#runPrepare("prepare", () => invoke("prepare_skill_install", { identity }), update);
  }

  prepareLocal(file: File) {
    const refusal = refusalBeforeReading(file);
    if (refusal !== null) return this.market.fail(refusal);
    const send = async () =>
      invoke("prepare_local_skill", {
        fileName: file.name,
        dataBase64: await readFileAsBase64(file),
      });
    this.#runPrepare("import", send, null);
  }

  async #runPrepare(
    busy: "prepare" | "import",
    call: () => Promise<PreparedInstall>,
    update: InstalledSkill | null,
  ) {
    const { market } = this;
    if (!market.isIdle()) return;
    const isCurrent = this.#prepareGeneration.begin();
    market.busy = busy;
    market.notice = null;
    market.library.uninstallId = null;
    market.changed();

    const { value: prepared, error } = await settle(call());
    // The busy value and the notice may belong to a newer operation by now.
    if (!isCurrent()) {
      if (prepared) this.#discardUnused(prepared);
      return;
    }
    market.busy = null;
    if (error === null) {
      this.preview = new Preview(market, prepared, update);
      this.preview.chooseOnlyCandidate();
    } else {
      market.notice = failure(error);
    }
    market.changed();
  }

  /** The targets have been read anew, and the one chosen may be gone. */
  followEnvironment() {
    const { preview } = this;
    if (!preview || preview.update || preview.isCustom) return;
    preview.targetId = preview.stage === "target" ? preview.recommendedTargetId() : null;
  }

  commit() {
    const { preview, market } = this;
    if (!preview?.candidate || !preview.targetId || !preview.canCommit()) return;
    const args = {
      token: preview.prepared.token,
      candidateId: preview.candidate.id,
      targetId: preview.targetId,
      updateId: preview.update?.id ?? null,
      customTargetPath: preview.isCustom ? preview.customTargetPath.trim() : null,
    };
    market.run("commit", async () => {
      market.notice = null;
      const { value: record, error } = await settle(invoke("commit_skill_install", args));
      market.notice = error === null ? success(installedText(preview, record)) : failure(error);
      if (record) market.library.replaceRecords([record.id, preview.update?.id], record);
      if (record || !market.active) await this.#closePreview();
    });
  }

  cancelPreview() {
    const token = this.preview?.prepared.token;
    if (token === undefined) return;
    const discard = async () => {
      await invoke("discard_skill_install", { token });
      this.preview = null;
    };
    this.market.run("discard", discard, "清理安装预览失败：");
  }

  abandon() {
    const { market } = this;
    this.#prepareGeneration.raise();
    if (market.busy === "prepare" || market.busy === "import") market.busy = null;
    if (market.busy !== "commit" && market.busy !== "discard") this.#closePreview();
  }

  async #closePreview() {
    const { preview } = this;
    this.preview = null;
    if (preview) await this.#discardUnused(preview.prepared);
  }

  async #discardUnused({ token }: PreparedInstall) {
    const { error } = await settle(invoke("discard_skill_install", { token }));
    if (error !== null) this.market.fail(`临时安装包未能清理：${error}`);
  }
}
