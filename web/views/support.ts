import { linkButton } from "../components/buttons";
import { html } from "../html";
import { info, showNotice, success } from "../page";
import { state } from "../state";

async function onCopySupportEmail(address: string) {
  try {
    await navigator.clipboard.writeText(address);
    showNotice(success(`已复制售后客服邮箱：${address}`));
  } catch {
    showNotice(info(`售后客服邮箱：${address}`));
  }
}

/** Nothing when the product names no address. */
export function supportContact() {
  const address = state.dashboard.launcher.support_email;
  if (!address) return null;
  return html`<div class="support">
    <span>售后客服</span>
    ${linkButton("btn-copy-support", address, () => onCopySupportEmail(address), "点击复制售后邮箱")}
  </div>`;
}
