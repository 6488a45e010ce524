import { actions, button, linkButton, submitButton } from "../../components/buttons";
import { draftField, fieldRow, fieldText, form } from "../../components/fields";
import { card } from "../../components/layout";
import { errorLine } from "../../components/status";
import { hub_url } from "../../product";
import type { RemoteOverviewDto } from "../../protocol";
import { isBusy } from "../../state";
import { onOpenExternalUrl, onUpdateRemoteSettings } from "./actions";
import { stateBadge } from "./channels";

const URL_FIELD = "hub-url-input";
const DEVICE_FIELD = "hub-device-input";

function saveHub() {
  onUpdateRemoteSettings({
    cloudHubUrl: fieldText(URL_FIELD),
    cloudHubDeviceName: fieldText(DEVICE_FIELD),
  });
}

function switchHub(cloudHubEnabled: boolean) {
  onUpdateRemoteSettings({
    cloudHubEnabled,
    cloudHubUrl: fieldText(URL_FIELD) || null,
    cloudHubDeviceName: fieldText(DEVICE_FIELD) || null,
  });
}

function hubFields() {
  return fieldRow(
    draftField(URL_FIELD, "cloudHubUrlDraft", {
      type: "url",
      label: "云端 Hub 地址",
      placeholder: `云端 Hub 地址（默认 ${hub_url}）`,
    }),
    draftField(DEVICE_FIELD, "cloudHubDeviceDraft", {
      label: "本机设备名",
      placeholder: "本机设备名（例如 My-MacBook）",
    }),
  );
}

function hubButtons({ cloud_hub_enabled: enabled, cloud_hub_url: url }: RemoteOverviewDto) {
  return actions(
    submitButton("btn-save-hub", "保存 Hub 设置", { size: "small", disabled: isBusy() }),
    button(
      "btn-toggle-hub",
      enabled ? "断开云端协同" : "一键接入云端 Hub",
      () => switchHub(!enabled),
      {
        kind: enabled ? "plain" : "primary",
        size: "small",
        disabled: isBusy() || (!enabled && !url),
      },
    ),
    url && linkButton("link-hub", "打开手机端 PWA 工作台 →", () => onOpenExternalUrl(url)),
  );
}

export function hubCard(overview: RemoteOverviewDto) {
  return card(
    "hub-card",
    {
      title: "云端协同与手机独立使用（Remote Hub）",
      subline:
        "接入云端网关后，电脑开机优先操作本机大项目，电脑关机自动切云端轻引擎生成网页/小游戏，7×24 小时不失联",
      aside: stateBadge(overview.cloud_hub_enabled ? overview.cloud_hub_state : "idle"),
    },
    errorLine(overview.cloud_hub_last_error),
    form("hub-form", saveHub, hubFields(), hubButtons(overview)),
  );
}
