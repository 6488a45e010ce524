import { button, segmented } from "../../components/buttons";
import { settingForm, settingRow, toggleSwitch } from "../../components/fields";
import { card } from "../../components/layout";
import { hint, tag } from "../../components/status";
import { formatClock } from "../../format";
import { html } from "../../html";
import { preview_url } from "../../product";
import type { RemoteOverviewDto, RemoteSandboxMode } from "../../protocol";
import { isBusy, isWindows, state } from "../../state";
import { onUpdateRemoteSettings } from "./actions";

const PAIRING_ATTEMPTS = 5;

const PHONE_COMMANDS = [
  "/fast <需求> 极速直连",
  "/effort 查看可用档位；/effort <档位> 切换",
  "/preview [文件] 发可玩链接",
  "/get <文件> 微信直传文件",
  "/ls 查文件",
  "/cd <目录> 切项目",
  "/model <名> 切模型",
  "/status 查状态",
  "/new 新会话",
  "/stop 中断",
];

function pairingPill(overview: RemoteOverviewDto) {
  const locked = overview.pairing_locked;
  const validity = locked
    ? "错误次数过多，需刷新后才能配对"
    : `${formatClock(overview.pairing_code_expires_at)} 前有效`;
  const rotate = () => onUpdateRemoteSettings({ rotatePairingCode: true });
  return html`<div class="list-row pairing">
    <span class="setting-title">配对码</span>
    <strong id="pairing-code" class="mono">${locked ? "已锁定" : overview.pairing_code}</strong>
    ${hint(validity)}
    ${button("btn-rotate-pairing", locked ? "解锁并刷新" : "刷新", rotate, {
      size: "small",
      disabled: isBusy(),
    })}
  </div>`;
}

function effortRow({ reasoning_effort: saved, app_server_warm }: RemoteOverviewDto) {
  const { remote_reasoning_efforts: efforts, preferred_model } = state.dashboard.launcher;
  const note = efforts.includes(saved)
    ? ""
    : "（当前模型未声明支持此档位，保留偏好；执行时按能力校验）";
  const engine = app_server_warm ? "已预热在线" : "待机，首条任务自动预热";
  const title = "手机默认推理档位";
  return settingRow(
    title,
    `按默认模型 ${preferred_model || "未选择"} 的当前线路声明显示；手机会话可用 /effort 单独设置。` +
      `当前保存：${saved}${note}。当前引擎：${engine}。`,
    efforts.length === 0
      ? hint("暂无当前线路已确认可用的档位，请先刷新模型目录。")
      : segmented({
          label: title,
          attribute: "data-effort",
          choices: efforts.map((effort) => [effort, effort]),
          current: saved,
          disabled: isBusy(),
          onChoose: (reasoningEffort) => onUpdateRemoteSettings({ reasoningEffort }),
        }),
  );
}

function previewRows({ auto_publish_preview, preview_base_url }: RemoteOverviewDto) {
  return [
    settingRow(
      "自动托管手机可玩预览链接（解决「贪吃蛇在电脑里」）",
      "生成 HTML 小游戏、网页或 Markdown 时自动发布到预览托管域名并回传短链，手机点开即玩、继续对话自动原地更新",
      toggleSwitch("switch-auto-preview", {
        label: "自动托管手机预览",
        on: auto_publish_preview,
        disabled: isBusy() || !preview_base_url,
        onChange: (autoPublishPreview) => onUpdateRemoteSettings({ autoPublishPreview }),
      }),
    ),
    settingForm("preview-url", {
      draft: "remotePreviewUrlDraft",
      type: "url",
      label: "预览托管域名",
      placeholder: `预览托管域名（默认 ${preview_url}）`,
      saveLabel: "保存预览域名",
      onSave: (previewBaseUrl) => onUpdateRemoteSettings({ previewBaseUrl }),
    }),
  ];
}

function workspaceRows({ sandbox_mode }: RemoteOverviewDto) {
  const example = isWindows() ? "C:\\Users\\你的用户名\\Projects\\my-app" : "/Users/.../my-app";
  return [
    settingRow(
      "手机指令执行权限档位",
      "工作区可写可直接改代码并跑测试；只读模式仅允许阅读分析代码",
      segmented<RemoteSandboxMode>({
        label: "执行权限档位",
        attribute: "data-sandbox",
        choices: [
          ["workspace-write", "工作区可写"],
          ["read-only", "只读模式"],
        ],
        current: sandbox_mode,
        disabled: isBusy(),
        onChoose: (sandboxMode) => onUpdateRemoteSettings({ sandboxMode }),
      }),
    ),
    settingForm("remote-cwd", {
      draft: "remoteCwdDraft",
      label: "默认代码项目目录",
      placeholder: `默认代码项目目录（例如 ${example}）`,
      saveLabel: "保存默认目录",
      onSave: (defaultCwd) => onUpdateRemoteSettings({ defaultCwd }),
    }),
  ];
}

export function policyCard(overview: RemoteOverviewDto) {
  return card(
    "policy-card",
    {
      title: "安全配对码与本机执行策略",
      subline:
        "飞书 / QQ 首次发消息时直接发送下方 6 位数字即可锁定本人权限，拒绝陌生人操控本机。" +
        `配对码 10 分钟内有效，连续输错 ${PAIRING_ATTEMPTS} 次将暂停配对。`,
    },
    pairingPill(overview),
    effortRow(overview),
    previewRows(overview),
    workspaceRows(overview),
    html`<div class="stack tight ruled">
      <div class="setting-title">手机端快捷指令（直接发送即可）</div>
      <div class="tags">${PHONE_COMMANDS.map(tag)}</div>
    </div>`,
  );
}
