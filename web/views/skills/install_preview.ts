import { actions, button } from "../../components/buttons";
import { labelled, textField } from "../../components/fields";
import { card, codeBlock, collapsible } from "../../components/layout";
import { banner, errorLine, hint } from "../../components/status";
import { dotted } from "../../format";
import { attributes, type Content, control, html } from "../../html";
import type { SkillCandidate } from "../../protocol";
import { isWindows } from "../../state";
import { pathLine, skillMetadata } from "./parts";
import { skillMarket } from "./state/controller";
import { CUSTOM_TARGET, type Preview } from "./state/preview";
import { isValidCustomTargetPath, missingCommands } from "./state/rules";

const { catalog, library, install } = skillMarket;
const isBusy = () => skillMarket.busy !== null;

interface Choice {
  group: "candidate" | "target";
  value: string;
  checked: boolean;
  disabled: boolean;
  onChoose: () => void;
}

function choice(
  { group, value, checked, disabled, onChoose }: Choice,
  title: string,
  ...lines: Content[]
) {
  return html`<label class="choice">
    <input ${control([`data-skill-${group}`, value], { change: onChoose })} type="radio"
      name="skill-${group}" ${attributes({ checked, disabled })}>
    <span class="row-text"><span class="setting-title">${title}</span>${lines}</span>
  </label>`;
}

function choices(legend: string, ...contents: Content[]) {
  return html`<fieldset><legend>${legend}</legend><div class="list">${contents}</div></fieldset>`;
}

function candidateChoice(preview: Preview, candidate: SkillCandidate) {
  const qualifies = preview.qualifies(candidate);
  return choice(
    {
      group: "candidate",
      value: candidate.id,
      checked: candidate === preview.candidate,
      disabled: isBusy() || !qualifies,
      onChoose: () => preview.chooseCandidate(candidate),
    },
    candidate.name,
    hint(candidate.description || "安装包未提供简介"),
    preview.prepared.candidates.length > 1 && pathLine(candidate.id),
    !qualifies && errorLine("与原安装技能名称不同，不能作为此记录的更新"),
  );
}

function candidateStage(preview: Preview) {
  const { candidates } = preview.prepared;
  const hasLostOriginal = preview.update && !candidates.some((item) => preview.qualifies(item));
  return [
    candidates.length > 0
      ? choices(
          "选择一个技能",
          candidates.map((item) => candidateChoice(preview, item)),
        )
      : banner("error", "安装包没有可安装的 Skill 候选，请取消并选择其他安装包。"),
    hasLostOriginal && banner("error", "安装包结构已变化，未找到原技能；不能更新此安装记录。"),
    actions(
      button("skill-show-targets", "下一步：选择目录", () => preview.showTargets(), {
        kind: "primary",
        disabled: isBusy() || !preview.candidate,
      }),
    ),
  ];
}

function targetChoice(preview: Preview, id: string, title: string, ...lines: Content[]) {
  return choice(
    {
      group: "target",
      value: id,
      checked: id === preview.targetId,
      disabled: isBusy() || library.environment.loading,
      onChoose: () => preview.chooseTarget(id),
    },
    title,
    lines,
  );
}

function customPathField(preview: Preview) {
  const path = preview.customTargetPath;
  const invalid = path.trim() !== "" && !isValidCustomTargetPath(path);
  return labelled(
    "skill-custom-path",
    "自定义目标目录",
    textField("skill-custom-path", path, (text) => preview.setCustomTargetPath(text), {
      placeholder: isWindows()
        ? "例如 D:\\Projects\\my-app\\.agents\\skills"
        : "例如 ~/Projects/my-app/.agents/skills",
      invalid,
      disabled: isBusy(),
    }),
    invalid &&
      errorLine(
        "请输入有效的绝对路径（或以 ~/ 开头），且不能包含 . 或 ..。",
        "skill-custom-path-error",
      ),
  );
}

function targetChoices(preview: Preview) {
  const listed = preview
    .targets()
    .map(({ id, label, path, notice }) =>
      targetChoice(preview, id, label, pathLine(path), hint(notice)),
    );
  if (preview.update) return choices("确认原安装目录", listed);
  const custom = targetChoice(
    preview,
    CUSTOM_TARGET,
    "自定义安装目录（任意用户 / 项目路径）",
    hint(
      "可填写任意绝对路径（支持 ~/ 开头），例如项目内的 .agents/skills 目录或自定义 skills 目录。",
    ),
  );
  return [choices("选择安装目录", listed, custom), preview.isCustom && customPathField(preview)];
}

function missingCommandsReminder({ prepared }: Preview) {
  const runtime = catalog.showsDetailOf(prepared.skill) && catalog.detail.value?.runtime;
  const missing = runtime && missingCommands(runtime);
  return (
    missing &&
    banner("error", `提醒：本机缺少 ${missing}，装好后 Codex 用到这个技能时会失败，请先自行安装。`)
  );
}

function noTargetNote(preview: Preview) {
  if (preview.targets().length > 0) return null;
  return banner(
    "info",
    "暂未自动检测到默认目录：可点击上方「重新检测目录」，或选择下方「自定义安装目录」手动指定安装路径。",
  );
}

function commitButtons(preview: Preview) {
  const label = preview.update ? "确认更新文件" : "确认安装文件";
  return actions(
    button("skill-show-candidates", "上一步", () => preview.showCandidates(), {
      disabled: isBusy(),
    }),
    button(
      "skill-commit",
      skillMarket.busy === "commit" ? "正在写入文件…" : label,
      () => install.commit(),
      {
        kind: "primary",
        disabled: !preview.canCommit(),
      },
    ),
  );
}

function targetStage(preview: Preview) {
  const { records } = library;
  return [
    hint(`已选技能：${preview.candidate?.name}。同名目录不会自动覆盖。`),
    missingCommandsReminder(preview),
    noTargetNote(preview),
    targetChoices(preview),
    records.error !== null && banner("error", "安装记录读取失败，请先在「已安装」中刷新记录。"),
    records.loading && hint("正在确认已安装记录…"),
    banner("error", preview.installConflict()),
    commitButtons(preview),
  ];
}

function readmeBody(preview: Preview) {
  const { loading, error, value } = preview.readme;
  if (loading) return hint("正在读取所选技能的 SKILL.md…");
  if (error === null) return codeBlock("skill-candidate-readme", value ?? "", "readme");
  const retry = button("skill-retry-readme", "重试说明", () => preview.loadCandidateReadme(), {
    size: "small",
    disabled: isBusy(),
  });
  return banner("error", `读取说明失败：${error}`, retry);
}

function candidateReadme(preview: Preview) {
  if (!preview.candidate) return null;
  const title = dotted(
    "所选技能完整说明",
    preview.candidate.name,
    preview.readme.loading && "读取中…",
  );
  return collapsible("skill-candidate-readme-details", { title }, readmeBody(preview));
}

export function installPreview(preview: Preview) {
  const { prepared, update, stage } = preview;
  const cancel = skillMarket.busy === "discard" ? "清理中…" : "取消安装";
  return card(
    "skill-install-preview",
    {
      title: dotted(update ? "更新文件预览" : "安装文件预览", prepared.skill.name),
      subline: stage === "candidate" ? "第 1 步：选择安装包内的技能" : "第 2 步：确认安装位置",
      aside: button("skill-cancel-preview", cancel, () => install.cancelPreview(), {
        size: "small",
        disabled: isBusy(),
      }),
      focusable: true,
    },
    collapsible(
      "skill-package-details",
      { title: "安装包信息" },
      skillMetadata(prepared.skill),
      html`<p class="meta mono selectable">ZIP SHA-256：${prepared.archive_sha256}</p>`,
    ),
    update &&
      banner("info", [
        `将更新「${update.name}」的已安装文件，目标固定为原目录。`,
        pathLine(update.install_path),
      ]),
    stage === "candidate" ? candidateStage(preview) : targetStage(preview),
    candidateReadme(preview),
  );
}
