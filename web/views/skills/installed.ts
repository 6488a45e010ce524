import { actions, type ButtonOptions, button } from "../../components/buttons";
import { card, confirmation, definitions, spread } from "../../components/layout";
import { badge, banner, emptyState, errorLine, hint, tag } from "../../components/status";
import { dotted, formatTime } from "../../format";
import { html } from "../../html";
import type { InstalledSkill } from "../../protocol";
import { reveal } from "../../render/focus";
import { detailPanel, openDetail } from "./detail";
import { descriptionOf, pathLine, provided, SOURCE_LABELS, versionRows } from "./parts";
import { skillMarket } from "./state/controller";

const { library, install } = skillMarket;
const { records } = library;

const FAULTS = {
  missing: {
    label: "安装目录已丢失",
    advice: "安装目录已不存在；可以清除失效记录后重新安装，清除记录不会删除文件。",
  },
  unverified: {
    label: "安装文件需检查",
    advice: "安装目录或 SKILL.md 无法验证。请检查目录；更新与卸载不会覆盖或删除已变化的内容。",
  },
};

function requestUninstall(id: string) {
  library.requestUninstall(id);
  reveal("skill-cancel-uninstall");
}

function cancelUninstall(id: string) {
  library.cancelUninstall();
  reveal(`skill-uninstall-${id}`);
}

function recordButtons(record: InstalledSkill) {
  const { id, skill, file_state } = record;
  const [present, missing] = [file_state === "present", file_state === "missing"];
  const locked = !skillMarket.isIdle() || !records.isFresh;
  const own = (name: string, label: string, onClick: () => void, options?: ButtonOptions) =>
    button(`skill-${name}-${id}`, label, onClick, { size: "small", ...options });
  const check = skillMarket.busy === `check:${id}` ? "检查中…" : "检查更新";
  return actions(
    own("detail", "详情", () => openDetail(skill, `skill-detail-${id}`)),
    own("directory", "打开目录", () => library.openDirectory(id), {
      disabled: skillMarket.busy !== null || missing,
    }),
    own("check", check, () => library.checkUpdate(record), { disabled: locked || !present }),
    present &&
      library.hasUpdate(record) &&
      own("update", "准备更新", () => install.prepare(skill, record), {
        kind: "primary",
        disabled: locked,
      }),
    own("uninstall", missing ? "清除失效记录" : "卸载", () => requestUninstall(id), {
      kind: "danger",
      disabled: locked,
    }),
  );
}

function updateResult({ id }: InstalledSkill) {
  const check = library.updates.get(id);
  if (!check) return null;
  if (check.error !== null) return errorLine(`检查更新失败：${check.error}`);
  const { message, latest } = check.value;
  const remote =
    latest &&
    dotted(
      `远端版本：${provided(latest.version)}`,
      `修订：${provided(latest.revision)}`,
      `分支 / 引用：${provided(latest.reference)}`,
    );
  return banner("info", [message, hint(remote)]);
}

function uninstallConfirmation(record: InstalledSkill) {
  const { id, name } = record;
  const [question, keep, confirm] =
    record.file_state === "missing"
      ? [`确认清除「${name}」的失效安装记录？此操作不删除文件。`, "保留记录", "确认清除记录"]
      : [`确认卸载「${name}」的技能文件？`, "保留文件", "确认卸载文件"];
  const options = { size: "small", disabled: skillMarket.busy !== null } as const;
  return confirmation(
    "skill-uninstall-confirmation",
    `确认卸载 ${name}`,
    () => cancelUninstall(id),
    html`<p>${question}${pathLine(record.install_path)}</p>`,
    actions(
      button("skill-cancel-uninstall", keep, () => cancelUninstall(id), options),
      button(
        "skill-confirm-uninstall",
        skillMarket.busy === `uninstall:${id}` ? "正在处理…" : confirm,
        () => library.confirmUninstall(record),
        { ...options, kind: "danger" },
      ),
    ),
  );
}

function installedItem(record: InstalledSkill) {
  const { id, skill, file_state } = record;
  const fault = file_state !== "present" && FAULTS[file_state];
  const mark = fault ? tag(fault.label) : badge("success", "文件已安装");
  return html`<li data-installed-skill="${id}" class="skill-item installed">
    ${spread(html`<h3 class="selectable">${record.name}</h3>`, actions(mark))}
    ${fault && banner("info", fault.advice)}
    <p class="hint selectable">${descriptionOf(skill)}</p>
    ${definitions("metadata", [
      ["来源 / 作者", `${SOURCE_LABELS[skill.identity.source]} / ${provided(skill.author)}`],
      ...versionRows(skill),
      ["安装路径", pathLine(record.install_path)],
      ["安装时间", formatTime(record.installed_at)],
      ["最近更新时间", formatTime(record.updated_at)],
    ])}
    ${recordButtons(record)}
    ${updateResult(record)}
    ${library.uninstallId === id && uninstallConfirmation(record)}
  </li>`;
}

function installedList() {
  const { installed } = library;
  if (installed.length > 0) return html`<ul class="list">${installed.map(installedItem)}</ul>`;
  if (records.loading) return emptyState("正在读取本机安装记录…");
  return records.error === null && emptyState("暂无启动器管理的 Skill。可浏览市场或导入本地 ZIP。");
}

export function installedSection() {
  const kept = library.installed.length > 0 ? "。下方保留上次读取的记录。" : "";
  const refresh = button(
    "skill-refresh-installed",
    records.loading ? "读取中…" : "刷新记录",
    () => library.refreshInstalled(),
    { size: "small", disabled: records.loading || skillMarket.busy !== null },
  );
  return [
    detailPanel(),
    card(
      "skill-installed",
      {
        title: "已安装的 Skill",
        subline: "显示启动器管理的安装记录。实际加载状态请在 Codex 中确认。",
        aside: refresh,
      },
      records.error !== null && banner("error", `读取安装记录失败：${records.error}${kept}`),
      installedList(),
    ),
  ];
}
