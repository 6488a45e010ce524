import { actions, button, linkButton, submitButton } from "../../components/buttons";
import { draftField, fieldRow, fieldText, form } from "../../components/fields";
import {
  advanced,
  card,
  clipped,
  confirmation,
  definitions,
  type Row,
} from "../../components/layout";
import { badge, errorLine, type Tone } from "../../components/status";
import { type Content, html } from "../../html";
import { qq_console_url } from "../../product";
import type { ChannelState, ChannelStatusDto, RemoteOverviewDto } from "../../protocol";
import { isBusy, isRunning, state } from "../../state";
import {
  type BotKind,
  onCancelUnbind,
  onOpenExternalUrl,
  onRequestUnbind,
  onSaveBotCredentials,
  onStartRemoteChannel,
  onStartRemoteQr,
  onStopRemoteChannel,
  onUnbindRemoteChannel,
} from "./actions";
import { channelOf } from "./overview";

const STATE_BADGES: Record<ChannelState, [Tone, string]> = {
  connected: ["success", "在线监听中"],
  connecting: ["neutral", "正在连接..."],
  reconnecting: ["neutral", "自动重连中"],
  waiting_qr: ["neutral", "等待扫码"],
  idle: ["neutral", "已绑定（已暂停）"],
  error: ["failure", "连接异常"],
  unconfigured: ["neutral", "未绑定"],
};

const LISTENING: ChannelState[] = ["connected", "connecting", "reconnecting"];

export const stateBadge = (state: ChannelState) => badge(...STATE_BADGES[state]);

const small = () => ({ size: "small", disabled: isBusy() }) as const;

function unbindConfirmation(channel: ChannelStatusDto) {
  const { kind, label, allowed_count } = channel;
  const account = channel.account_label || channel.app_id_preview;
  const question =
    `解绑 ${label}${account ? `（${account}）` : ""}？将停止监听、清空本地凭证和 ${allowed_count} 个授权账号。` +
    "再次使用需要重新绑定；仅暂停请选「停止监听」。";
  const confirm = isRunning(`unbind-${kind}`) ? "正在解绑..." : "确认解绑并清空凭证";
  return confirmation(
    "unbind-confirmation",
    `确认解绑${label}`,
    onCancelUnbind,
    html`<p>${question}</p>`,
    actions(
      button("btn-cancel-unbind", "取消，保留绑定", onCancelUnbind, small()),
      button("btn-confirm-unbind", confirm, () => onUnbindRemoteChannel(kind), {
        ...small(),
        kind: "danger",
      }),
    ),
  );
}

/** The row of buttons: the one that binds, then those of a bound channel. */
function channelActions(channel: ChannelStatusDto, bind: Content, link?: Content) {
  const { kind, configured } = channel;
  if (state.pendingUnbind === kind) return [actions(bind, link), unbindConfirmation(channel)];
  const listen = LISTENING.includes(channel.state)
    ? button(`btn-listen-${kind}`, "停止监听", () => onStopRemoteChannel(kind), small())
    : button(`btn-listen-${kind}`, "启动监听", () => onStartRemoteChannel(kind), small());
  const unbind = button(`btn-unbind-${kind}`, "解绑", () => onRequestUnbind(kind), small());
  return actions(bind, configured && [listen, unbind], link);
}

function qrButton({ kind }: ChannelStatusDto, label: string) {
  return button(`btn-qr-${kind}`, label, () => onStartRemoteQr(kind), {
    ...small(),
    kind: "primary",
  });
}

function credentialsForm(bot: BotKind, [id, secret]: [string, string], footer: Content) {
  const [idField, secretField] = [`${bot}-app-id-input`, `${bot}-app-secret-input`];
  return form(
    `${bot}-form`,
    () =>
      onSaveBotCredentials(bot, { appId: fieldText(idField), appSecret: fieldText(secretField) }),
    fieldRow(
      draftField(idField, `${bot}AppIdDraft`, { label: id, placeholder: id }),
      draftField(secretField, `${bot}AppSecretDraft`, {
        type: "password",
        label: secret,
        placeholder: secret,
      }),
    ),
    footer,
  );
}

interface ChannelCard {
  title: string;
  subline: string;
  account: [label: string, value: string | null];
}

function channelCard(channel: ChannelStatusDto, texts: ChannelCard, ...body: Content[]) {
  const [accountLabel, account] = texts.account;
  const rows: Row[] = [
    [accountLabel, clipped(account || "未绑定", account ? "mono" : "sans")],
    ["已授权人数", `${channel.allowed_count} 人`],
  ];
  return card(
    `channel-${channel.kind}`,
    { ...texts, aside: stateBadge(channel.state) },
    definitions("key-values", rows),
    errorLine(channel.last_error),
    body,
  );
}

function wechatCard(channel: ChannelStatusDto) {
  return channelCard(
    channel,
    {
      title: "微信（扫码即用）",
      subline: "官方 iLink Bot 扫码通道，无需申请公众号或企业微信",
      account: ["绑定账号", channel.account_label],
    },
    channelActions(
      channel,
      qrButton(channel, channel.configured ? "重新扫码绑定" : "微信扫码绑定"),
    ),
  );
}

function feishuCard(channel: ChannelStatusDto) {
  const scan = qrButton(channel, channel.configured ? "重新扫码建机器人" : "飞书扫码一键绑定");
  const save = submitButton("btn-save-feishu", "验证并启动飞书长连接", small());
  return channelCard(
    channel,
    {
      title: "飞书 / Lark",
      subline: "支持一键扫码建个人机器人，或填入已有飞书自建应用凭证（长连接）",
      account: ["应用 / 账号", channel.account_label || channel.app_id_preview],
    },
    channelActions(channel, scan),
    advanced(
      "feishu-details",
      "已有飞书应用？手动填写 App ID / App Secret",
      credentialsForm("feishu", ["飞书 App ID (cli_...)", "飞书 App Secret"], actions(save)),
    ),
  );
}

function qqCard(channel: ChannelStatusDto) {
  const connect = channel.configured ? "更新并重连" : "验证并连接 QQ";
  const save = submitButton("btn-save-qq", isRunning("qq-save") ? "验证中..." : connect, {
    ...small(),
    kind: "primary",
  });
  const register = linkButton("link-qq-console", "申请 QQ 机器人 →", () =>
    onOpenExternalUrl(qq_console_url),
  );
  return channelCard(
    channel,
    {
      title: "QQ 官方机器人",
      subline: "接入 QQ 开放平台官方 Gateway WebSocket（私聊与群 @ 均支持）",
      account: ["机器人 AppID", channel.app_id_preview],
    },
    credentialsForm(
      "qq",
      ["QQ 机器人 AppID", "QQ 机器人 AppSecret"],
      channelActions(channel, save, register),
    ),
  );
}

export function channelGrid(overview: RemoteOverviewDto) {
  return html`<div class="channel-grid">
    ${wechatCard(channelOf(overview, "wechat"))}
    ${feishuCard(channelOf(overview, "feishu"))}
    ${qqCard(channelOf(overview, "qq"))}
  </div>`;
}
