import { button } from "../../components/buttons";
import { settingForm } from "../../components/fields";
import { advanced, card, panelHeader } from "../../components/layout";
import { emptyState, hint, progressBar, tag } from "../../components/status";
import { dotted, formatBytes } from "../../format";
import { type Content, html } from "../../html";
import type { MirrorAsset, MirrorReleaseInfo } from "../../protocol";
import { defaultAppPath, isBusy, isRunning, isWindows, state } from "../../state";
import { onSaveOptions } from "../dashboard";
import { onFetchReleases, onInstallRelease } from "./actions";

/** The installed app's version, or what to say when it has none. */
export function versionText(unknown: string): string {
  const { installed, version } = state.dashboard.codex_app;
  if (!installed) return "未安装";
  return version ? `v${version}` : unknown;
}

export function appPathForm(saveLabel: string, onSave: (path: string) => void) {
  return settingForm("app-path", {
    draft: "customAppPathDraft",
    label: "应用路径",
    placeholder: isWindows()
      ? "例如 C:\\Program Files\\WindowsApps\\OpenAI.Codex_...\\app\\ChatGPT.exe"
      : defaultAppPath(),
    saveLabel,
    onSave,
  });
}

export function installProgressCard() {
  const progress = state.installProgress;
  return progress && html`<div class="card">${progressBar("install-progress", progress)}</div>`;
}

/** The size, then the first digits of the checksum after their label. */
export function assetLine(asset: MirrorAsset | null, label: string, digits: number) {
  const size = `大小：${formatBytes(asset?.bytes ?? null)}`;
  const checksum = asset?.sha256 ? `${label}: ${asset.sha256.slice(0, digits)}...` : null;
  return html`<p class="meta mono">${dotted(size, checksum)}</p>`;
}

export function releaseRow(title: string, tags: Content, details: Content, action: Content) {
  return html`<div class="list-row release">
    <div class="row-text">
      <div class="row-title"><span class="clip">${title}</span>${tags}</div>
      ${details}
    </div>
    ${action}
  </div>`;
}

function installLabel(older: boolean) {
  if (!state.dashboard.codex_app.installed) return "一键安装";
  return older ? "降级安装" : "镜像升级";
}

function listedRelease({ version, notes, asset, latest, older }: MirrorReleaseInfo, index: number) {
  return releaseRow(
    `Codex ${version}`,
    [
      latest && tag("最新"),
      tag(asset ? dotted(asset.target, asset.format.toUpperCase()) : "无匹配架构"),
    ],
    [assetLine(asset, "SHA256", 16), hint(notes)],
    button(
      ["data-install-release", String(index)],
      isRunning("install") ? "安装中..." : installLabel(older),
      () => asset && onInstallRelease(asset),
      { kind: "primary", size: "small", disabled: !asset || isBusy() },
    ),
  );
}

function releaseList() {
  const target = state.dashboard.codex_app.platform_target;
  if (state.releases.length > 0) {
    return html`<div class="list">${state.releases.map(listedRelease)}</div>`;
  }
  return emptyState(
    state.loadingReleases
      ? `正在连接国内直连镜像拉取最新版本清单（目标架构：${target}）...`
      : `点击上方「检查镜像版本」从国内镜像源拉取官方 Codex 安装包清单（自动匹配 ${target} 并校验 SHA-256）。`,
  );
}

function releasesCard() {
  const mirrorForm = settingForm("mirror-url", {
    draft: "mirrorUrlDraft",
    type: "url",
    label: "自定义镜像源地址",
    placeholder: "输入自定义镜像清单 URL",
    saveLabel: "保存镜像源",
    onSave: (mirrorManifestUrl) => onSaveOptions({ mirrorManifestUrl }),
  });
  return card(
    "releases-card",
    {
      title: "官方原版安装包列表",
      subline:
        "已默认接入国内高速直连镜像源（支持 macOS .dmg 与 Windows .msix，全程强制 SHA-256 校验）",
    },
    releaseList(),
    advanced("mirror-details", "自定义镜像源地址（高级设置）", mirrorForm),
  );
}

export function installView() {
  const loading = state.loadingReleases;
  return [
    panelHeader(
      "国内镜像安装与更新",
      "无需梯子直连国内镜像源下载官方原版 Codex 桌面端，全程强制 SHA-256 完整性校验",
      button("btn-fetch-releases", loading ? "正在拉取清单..." : "检查镜像版本", onFetchReleases, {
        kind: "primary",
        disabled: loading || isBusy(),
      }),
    ),
    installProgressCard(),
    releasesCard(),
    card(
      "app-path-card",
      {
        title: "手动指定已安装的 Codex 路径",
        subline: "若 Codex 安装在非默认位置，可在此填入 .app 或 Codex.exe 绝对路径",
      },
      appPathForm("保存并检测", (customCodexAppPath) => onSaveOptions({ customCodexAppPath })),
    ),
  ];
}
