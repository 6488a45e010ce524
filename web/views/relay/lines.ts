import { actions, button } from "../../components/buttons";
import { settingRow, toggleSwitch } from "../../components/fields";
import { card, clipped } from "../../components/layout";
import { badge, emptyState, errorLine, tag } from "../../components/status";
import { attributes, html } from "../../html";
import type { EndpointProbeResult, ProbeSummary } from "../../protocol";
import { state } from "../../state";
import { onOpenWebLine, onSwitchLine, onToggleNoProxy, probeLines } from "./actions";

const LOCKED_LINE = "official-direct-main";

function servesPages({ healthy, status_code }: EndpointProbeResult) {
  return healthy && status_code !== null && status_code >= 200 && status_code < 300;
}

function healthBadge(line: EndpointProbeResult) {
  if (!line.healthy) return badge("failure", "异常");
  return badge("success", servesPages(line) ? `HTTP ${line.status_code}` : "直连正常");
}

function probeRow(line: EndpointProbeResult, summary: ProbeSummary) {
  const { id, name, masked_host, rtt_ms } = line;
  const hasRivals = summary.results.length > 1;
  const small = { size: "small" } as const;
  return html`<div data-line="${id}" class="list-row probe-row"
    ${attributes({ "aria-current": id === summary.selected_endpoint_id && "true" })}>
    <div class="row-text">
      <div class="row-title">
        ${clipped(name)}
        ${id === LOCKED_LINE && tag("已锁定")}
        ${hasRivals && id === summary.best_endpoint_id && tag("最快")}
      </div>
      <p class="meta mono clip">${masked_host}</p>
    </div>
    <span class="round-trip mono">${rtt_ms === null ? "--" : `${rtt_ms} ms`}</span>
    ${healthBadge(line)}
    ${actions(
      hasRivals && button(["data-switch-line", id], "设为默认", () => onSwitchLine(id), small),
      servesPages(line) &&
        button(["data-open-line", id], "Web 入口", () => onOpenWebLine(id), small),
    )}
    ${!line.healthy && errorLine(line.error)}
  </div>`;
}

function probeRows() {
  const summary = state.probeSummary;
  if (!summary?.results.length) {
    return emptyState("点击「重新测速」探测官方锁定中转网关的国内直连延迟");
  }
  return html`<div class="probe-list">${summary.results.map((line) => probeRow(line, summary))}</div>`;
}

export function linesCard() {
  return card(
    "lines-card",
    {
      title: "国内直连线路健康测速",
      subline: "并发探测工作台/中转节点延迟，绕过本机失效代理",
      aside: button("btn-probe", state.probing ? "测速中..." : "重新测速", probeLines, {
        size: "small",
        disabled: state.probing,
      }),
    },
    probeRows(),
    settingRow(
      "测速与下载绕过系统代理（推荐）",
      "避免本机残留的失效海外代理阻断国内直连请求",
      toggleSwitch("switch-no-proxy", {
        label: "绕过系统代理",
        on: state.dashboard.launcher.no_proxy,
        onChange: onToggleNoProxy,
      }),
    ),
  );
}
