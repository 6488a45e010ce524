import { button } from "../../components/buttons";
import { card, collapsible, definitions, type Row } from "../../components/layout";
import { badge, banner, hint } from "../../components/status";
import { html } from "../../html";
import type { SkillEnvironment } from "../../protocol";
import { readiness, state } from "../../state";
import { pathLine } from "./parts";
import { skillMarket } from "./state/controller";

/** Says of the app what the sidebar says. */
function readinessBadge(hasTargets: boolean) {
  if (!state.dashboard.codex_app.installed) return badge("neutral", readiness().status);
  return hasTargets && badge("success", "Codex 已就绪");
}

function findings({ cli_version, cli_path, codex_home, targets, notice }: SkillEnvironment) {
  const rows: Row[] = [
    ["Codex CLI", [cli_version ?? "版本未检测到", pathLine(cli_path ?? "未检测到")]],
    ["当前配置目录", pathLine(codex_home)],
    ...targets.map(({ label, path, notice }): Row => [label, [pathLine(path), hint(notice)]]),
  ];
  return [
    html`<div class="environment-state">
      ${readinessBadge(targets.length > 0)}${hint(notice)}
    </div>`,
    collapsible(
      "skill-environment-details",
      { title: "查看 Codex 与安装目录" },
      definitions("metadata", rows),
      targets.length === 0 && hint("没有可用安装目录，请检查本机配置后重新检测。"),
    ),
  ];
}

export function environmentCard() {
  const { library, busy } = skillMarket;
  const { value, loading, error } = library.environment;
  const refresh = button(
    "skill-refresh-environment",
    loading ? "检测中…" : "重新检测目录",
    () => library.refreshEnvironment(),
    { size: "small", disabled: loading || busy === "commit" },
  );
  return card(
    "skill-environment",
    {
      label: "Skill 安装环境",
      title: "安装环境",
      subline: "目录按当前系统用户自动识别，不固定写死；安装时也可填写自定义目录。",
      aside: refresh,
    },
    error !== null && banner("error", `目录检测失败：${error}。请重新检测后安装。`),
    value ? findings(value) : loading && hint("正在检测本机安装位置…"),
  );
}
