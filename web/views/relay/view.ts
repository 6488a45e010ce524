import { actions, button } from "../../components/buttons";
import { draftField, fieldRow, fieldText, labelled } from "../../components/fields";
import { card, clipped, collapsible, mono, panelHeader } from "../../components/layout";
import { badge, hint } from "../../components/status";
import { RELAY_HOME } from "../../product";
import { isBusy, isRunning, state } from "../../state";
import { onSaveOptions } from "../dashboard";
import { directoryStatusText, modelPicker, modelSectionLabel } from "../models/picker";
import { onRefreshModels } from "./actions";
import { KEY_FIELD, keyField, keyForm, lockedLine, savedKeyText, verifyButton } from "./key";
import { linesCard } from "./lines";

const HOME_FIELD = "codex-home-input";

function saveHome() {
  onSaveOptions({ customCodexHome: fieldText(HOME_FIELD) });
}

// The field stands in the key's form, which Enter would submit.
function saveHomeOnEnter(event: KeyboardEvent) {
  // WebKit tells of the Enter that ends a composition only by its code.
  if (event.key !== "Enter" || event.isComposing || event.keyCode === 229) return;
  event.preventDefault();
  saveHome();
}

function homeSection() {
  const home = state.dashboard.codex_config.codex_home;
  const field = draftField(HOME_FIELD, "customCodexHomeDraft", {
    placeholder: home,
    handlers: { keydown: saveHomeOnEnter },
  });
  return collapsible(
    "codex-home-details",
    {
      title: `高级目录设置（默认使用 ${RELAY_HOME}）`,
      aside: clipped(state.customCodexHomeDraft || home, "mono"),
    },
    labelled(
      HOME_FIELD,
      `自定义独立 CODEX_HOME 目录（留空使用 ${RELAY_HOME}）`,
      fieldRow(field, button("btn-save-codex-home", "保存目录", saveHome, { disabled: isBusy() })),
    ),
  );
}

function keyCard() {
  const saved = savedKeyText("已保存");
  const verify = isRunning("verify-key") ? "正在验活并拉取模型..." : "验证密钥并获取模型列表";
  return card(
    "key-card",
    {
      title: "配置 Codex 访问密钥",
      subline: "密钥保存在本机配置目录，请使用Morvent 控制台创建的 API Key。",
      aside: saved ? badge("success", mono(saved)) : badge("failure", "未激活"),
    },
    lockedLine("已锁定 · 不可修改"),
    keyForm(
      "relay-key-form",
      labelled(KEY_FIELD, "访问密钥（必填）", keyField()),
      homeSection(),
      actions(verifyButton(verify)),
    ),
  );
}

function modelsCard() {
  const refresh = isRunning("models-refresh") ? "正在读取 /v1/models…" : "刷新模型目录";
  return card(
    "models-card",
    {
      title: modelSectionLabel(),
      subline: directoryStatusText(state.dashboard.launcher.model_directory),
      aside: button("btn-refresh-models", refresh, onRefreshModels, {
        size: "small",
        disabled: isBusy(),
      }),
    },
    modelPicker("data-pick-model", { keyPresent: savedKeyText("") !== null }),
    hint("协议与能力信息均按中转站目录声明呈现；点击任意模型即可写入配置并设为当前模型。"),
  );
}

export function relayView() {
  return [
    panelHeader(
      "密钥激活与中转直连",
      "验证并保存中转密钥，不改变当前桌面账号模式；切换模式请使用首页按钮",
    ),
    keyCard(),
    modelsCard(),
    linesCard(),
  ];
}
