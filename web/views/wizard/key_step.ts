import { fieldRow, labelled } from "../../components/fields";
import { spread } from "../../components/layout";
import { errorLine, hint, statusPill } from "../../components/status";
import { html } from "../../html";
import { key_prefix } from "../../product";
import { isRunning, readiness, state } from "../../state";
import {
  directoryStatusText,
  modelPicker,
  modelSectionLabel,
  selectedModel,
} from "../models/picker";
import { KEY_FIELD, keyField, keyForm, lockedLine, maskedKey, verifyButton } from "../relay/key";
import { backButton, stepButton, stepIntro } from "./parts";

function wording(): { title: string; next: string } {
  const { relayReady, relayKeyPresent } = readiness();
  if (relayReady) return { title: "国内中转通道已配置完成", next: "下一步：启动与连接手机 →" };
  if (relayKeyPresent) {
    return { title: "密钥已验证，请选择要使用的模型", next: "稍后选择模型，查看下一步 →" };
  }
  return { title: `粘贴你的访问密钥（${key_prefix}...）`, next: "稍后配置，查看下一步 →" };
}

function verifyLabel(keyPresent: boolean) {
  if (isRunning("verify-key")) return "正在验证...";
  if (state.keyError?.kept) return "重试验证";
  return keyPresent ? "更新密钥并刷新模型" : "验证密钥并获取模型";
}

function keySection(keyPresent: boolean) {
  const { keyError } = state;
  return keyForm(
    "onboard-key-form",
    labelled(
      KEY_FIELD,
      keyPresent ? "如需更换访问密钥可重新粘贴" : "访问密钥（必填）",
      fieldRow(keyField(), verifyButton(verifyLabel(keyPresent))),
      keyError &&
        errorLine(
          keyError.kept ? `${keyError.text}。输入已保留，可检查后重试。` : keyError.text,
          "key-error",
        ),
    ),
  );
}

function modelSection(keyPresent: boolean) {
  const { available_models, model_directory } = state.dashboard.launcher;
  if (available_models.length === 0 && !selectedModel()) return null;
  return html`<section id="onboard-models" class="stack tight">
    <h3>${modelSectionLabel()}</h3>
    ${modelPicker("data-onboard-model", { keyPresent })}
    ${hint(directoryStatusText(model_directory))}
  </section>`;
}

export function keyStep() {
  const { relayKeyPresent: keyPresent, relayReady } = readiness();
  const { title, next } = wording();
  const pill = keyPresent ? `密钥已激活（${maskedKey() ?? ""}）` : "第 2 步 · 绑定专属访问密钥";
  return [
    stepIntro(
      statusPill(keyPresent, pill),
      title,
      "已预置Morvent 中转地址。密钥仅保存在本机；个人模式共用目录时仅更新中转密钥快照，不改写个人账号配置。保存不会切换桌面模式。",
    ),
    lockedLine("已锁定 · 免配置"),
    keySection(keyPresent),
    modelSection(keyPresent),
    spread(
      backButton(1),
      stepButton("btn-step-next", next, 3, { kind: relayReady ? "primary" : "plain" }),
    ),
  ];
}
