import { invoke } from "../../bridge";
import { button } from "../../components/buttons";
import { advanced, clipped, definitions, spread } from "../../components/layout";
import { hint, statusPill, tag } from "../../components/status";
import { html } from "../../html";
import { failure, info, runBusy, success } from "../../page";
import type { Step } from "../../readiness";
import { isBusy, isRunning, readiness, state } from "../../state";
import { readDashboard, takeDashboard } from "../dashboard";
import { onFetchReleases, onInstallRelease } from "../install/actions";
import {
  appPathForm,
  assetLine,
  installProgressCard,
  releaseRow,
  versionText,
} from "../install/view";
import { stepButton, stepIntro } from "./parts";

function onRedetectInstall() {
  const work = takeDashboard(readDashboard, ({ codex_app }) =>
    codex_app.installed
      ? success("已检测到本机官方 Codex 客户端！")
      : info("暂未检测到官方 Codex，请确认安装完成后再次点击重新检测。"),
  );
  runBusy("refresh", work, { errorPrefix: "重新检测失败：" });
}

function onSaveAppPath(path: string) {
  state.customAppPathDraft = path;
  const save = () => invoke("set_companion_options", { customCodexAppPath: path });
  const work = takeDashboard(save, ({ codex_app }) =>
    codex_app.installed
      ? success("已检测到指定路径下的官方 Codex 客户端！")
      : failure("该路径下未检测到有效的官方 Codex 客户端，请核对路径。"),
  );
  runBusy("options", work);
}

/** What comes after the app, as far as the key and the model already are. */
function afterApp(): { text: string; next: string; step: Step } {
  const { personalMode, relayKeyPresent, relayReady } = readiness();
  if (personalMode) {
    const text = "已识别官方应用，可直接使用个人账号启动，无需绑定中转密钥。";
    return { text, next: "下一步：启动个人 Codex →", step: 2 };
  }
  if (!relayKeyPresent) {
    const text =
      "已自动识别到本机安装的官方原版应用，无需重复下载，直接进入下一步激活中转访问密钥即可。";
    return { text, next: "下一步：激活访问密钥 →", step: 2 };
  }
  const text = "已自动识别到本机安装的官方原版应用，无需重复下载；访问密钥也已激活。";
  if (relayReady) return { text, next: "下一步：启动与连接手机 →", step: 3 };
  return { text, next: "下一步：选择模型 →", step: 2 };
}

function appFound() {
  const { app_path, platform_target } = state.dashboard.codex_app;
  const { text, next, step } = afterApp();
  return [
    stepIntro(statusPill(true, "已检测到本机官方 Codex 客户端"), "官方 Codex 已准备就绪", text),
    definitions("key-values", [
      ["客户端版本", clipped(versionText("官方桌面版"), "mono")],
      ["应用路径", clipped(app_path ?? "--", "mono")],
      ["系统架构", clipped(platform_target, "mono")],
    ]),
    stepButton("btn-step-next", next, step, { kind: "primary", size: "large" }),
  ];
}

function mirrorCard() {
  const target = state.dashboard.codex_app.platform_target;
  const release = state.releases.find(({ latest }) => latest) ?? state.releases[0];
  const asset = release?.asset;
  if (state.loadingReleases || !asset) {
    const contents = state.loadingReleases
      ? hint(`正在连接国内镜像源匹配 ${target} 安装包...`)
      : [
          hint("暂未拉取到镜像清单，可点击重新检查。"),
          button("btn-fetch-releases", "重新检查镜像", onFetchReleases),
        ];
    return html`<div class="list-row release">${contents}</div>`;
  }
  return releaseRow(
    `官方 Codex ${release.version}`,
    [tag("国内直连镜像"), tag(asset.format.toUpperCase())],
    assetLine(asset, "SHA-256", 14),
    button(
      "btn-install-release",
      isRunning("install") ? "正在下载并安装..." : "一键安装官方 Codex",
      () => onInstallRelease(asset),
      { kind: "primary", disabled: isBusy() },
    ),
  );
}

function appMissing() {
  const redetect = isRunning("refresh") ? "正在检测..." : "已安装完成？重新检测";
  return [
    stepIntro(
      statusPill(false, "第 1 步 · 免梯获取官方原版 Codex"),
      "通过国内直连镜像一键安装 Codex",
      "未检测到本机官方 Codex 桌面端。点击下方按钮直接从国内官方高速镜像下载原版安装包，并自动校验 SHA-256 完整性。",
    ),
    installProgressCard(),
    mirrorCard(),
    advanced(
      "app-path-details",
      "电脑里已经装过 Codex？手动指定应用路径",
      appPathForm("检测路径", onSaveAppPath),
    ),
    spread(
      button("btn-redetect", redetect, onRedetectInstall, { disabled: isBusy() }),
      stepButton("btn-step-next", "先跳过安装，去绑定密钥 →", 2),
    ),
  ];
}

export function installStep() {
  return state.dashboard.codex_app.installed ? appFound() : appMissing();
}
