// What the relay tab and the wizard share of binding a key.

import { linkButton, submitButton } from "../../components/buttons";
import { fieldText, form, textField } from "../../components/fields";
import { tag } from "../../components/status";
import { type Content, html } from "../../html";
import { renderPage } from "../../page";
import { key_prefix } from "../../product";
import { isBusy, onDraftChange, state } from "../../state";
import { onOpenKeyConsole, onVerifyAndSaveKey } from "./actions";

export const KEY_FIELD = "api-key-input";

export function maskedKey(): string | null {
  const { codex_config, launcher } = state.dashboard;
  return codex_config.masked_key || launcher.masked_api_key;
}

/** Null when the Codex home holds no key; `unmasked` when there is one but no mask of it. */
export function savedKeyText(unmasked: string): string | null {
  const { masked_key, has_relay_key_snapshot } = state.dashboard.codex_config;
  return masked_key || has_relay_key_snapshot ? maskedKey() || unmasked : null;
}

export function lockedLine(lockText: string) {
  return html`<div class="list-row" role="group" aria-label="已锁定直连通道">
    <div class="row-text">
      <div class="row-title">直连接入通道${tag(lockText)}</div>
      <p class="meta mono selectable">${state.dashboard.launcher.relay_base_url}</p>
    </div>
    ${linkButton("link-key-console", "获取 / 充值访问密钥 →", onOpenKeyConsole)}
  </div>`;
}

export function keyForm(id: string, ...contents: Content[]) {
  return form(id, () => onVerifyAndSaveKey(fieldText(KEY_FIELD)), contents);
}

export function keyField() {
  function onInput(apiKeyDraft: string) {
    const hadError = state.keyError !== null;
    onDraftChange({ apiKeyDraft });
    if (hadError) renderPage();
  }
  return textField(KEY_FIELD, state.apiKeyDraft, onInput, {
    type: "password",
    placeholder: `请粘贴访问密钥（${key_prefix}...）`,
    invalid: state.keyError !== null,
  });
}

export function verifyButton(label: string) {
  return submitButton("btn-verify-key", label, { kind: "primary", disabled: isBusy() });
}
