import { actions, button } from "../../components/buttons";
import { card, clipped, definitions, mono, panelHeader, type Row } from "../../components/layout";
import { banner, emptyState, tag } from "../../components/status";
import { html, Markup } from "../../html";
import type { QrSessionDto, RemoteLogEntry, RemoteOverviewDto } from "../../protocol";
import { isBusy, state } from "../../state";
import { onSelectTab } from "../navigation";
import { onCancelRemoteQr, onOpenExternalUrl, onRefreshRemote, onStartRemoteQr } from "./actions";
import { channelGrid } from "./channels";
import { hubCard } from "./hub";
import { policyCard } from "./settings";

const TITLE = "手机远程操控（微信 · 飞书 · QQ）";
const SHOWN_LOG_ENTRIES = 20;

const QR_STATES: Record<QrSessionDto["status"], string> = {
  waiting: "等待手机扫码...",
  scanned: "已扫码，请在手机确认",
  expired: "二维码已过期",
  error: "授权失败",
};

const DIRECTIONS: Record<RemoteLogEntry["direction"], string> = {
  in: "收到",
  out: "回复",
  err: "异常",
  sys: "系统",
};

function qrCard({ channel, qr_svg, qr_url, user_code, status, message }: QrSessionDto) {
  const rows: Row[] = [["当前状态", QR_STATES[status]]];
  if (user_code) rows.push(["确认码", mono(user_code)]);
  const buttons = actions(
    button("btn-renew-qr", "重新生成二维码", () => onStartRemoteQr(channel), {
      disabled: isBusy(),
    }),
    button("btn-open-qr-link", "在浏览器中打开链接", () => onOpenExternalUrl(qr_url)),
  );
  return card(
    "qr-card",
    {
      title:
        channel === "wechat"
          ? "微信扫码绑定（iLink 官方通道）"
          : "飞书扫码一键创建个人 Codex 机器人",
      subline: message,
      aside: button("btn-cancel-qr", "取消扫码", onCancelRemoteQr, { size: "small" }),
    },
    html`<div class="qr-body">
      <div class="qr-frame" role="img" aria-label="绑定二维码">${new Markup(qr_svg)}</div>
      <div class="stack tight">${definitions("key-values", rows)}${buttons}</div>
    </div>`,
  );
}

function logRow({ timestamp, channel, direction, summary }: RemoteLogEntry) {
  return html`<li>
    <time class="mono">${timestamp}</time>${tag(channel)}
    <span class="direction ${direction}">${DIRECTIONS[direction]}</span>${clipped(summary)}
  </li>`;
}

function logCard({ logs, sessions_count }: RemoteOverviewDto) {
  const rows = logs.slice(0, SHOWN_LOG_ENTRIES).map(logRow);
  return card(
    "log-card",
    { title: "实时远程消息流水", subline: `活跃远程会话数：${sessions_count} · 仅保留脱敏摘要` },
    rows.length > 0
      ? html`<ul id="remote-log" class="log-list" tabindex="0">${rows}</ul>`
      : emptyState(
          "暂无远程消息记录。绑定任意通道后，手机发来的指令与 Codex 回复摘要会实时显示在这里。",
        ),
  );
}

function missingCliBanner() {
  return banner(
    "error",
    "尚未检测到本机 codex CLI，手机发来指令将无法执行。请先在「安装与镜像更新」安装官方 Codex。",
    button("btn-go-install", "去安装", () => onSelectTab("install"), { size: "small" }),
  );
}

function withoutOverview() {
  const loading = state.remoteLoading;
  const status = loading ? "正在加载远程通道状态..." : "远程状态暂不可用，桌面启动不受影响。";
  return [
    panelHeader(
      TITLE,
      html`<span role="status">${status}</span>`,
      button("btn-refresh-remote", loading ? "正在重试..." : "重试加载", onRefreshRemote, {
        disabled: loading,
      }),
    ),
    banner("error", state.remoteError),
  ];
}

export function remoteView() {
  const { remote: overview, remoteLoading: loading, remoteError: error } = state;
  if (!overview) return withoutOverview();
  return [
    panelHeader(
      TITLE,
      "本机直连官方长连接网关（免公网 IP / 免内网穿透），手机发消息直接驱动本机 Codex 执行",
      button("btn-refresh-remote", loading ? "正在刷新..." : "刷新状态", onRefreshRemote, {
        disabled: loading || isBusy(),
      }),
    ),
    error !== null && banner("error", `刷新失败，以下为上次成功获取的状态：${error}`),
    banner("info", overview.config_notice),
    !overview.codex_cli_available && missingCliBanner(),
    overview.active_qr && qrCard(overview.active_qr),
    channelGrid(overview),
    policyCard(overview),
    hubCard(overview),
    logCard(overview),
  ];
}
