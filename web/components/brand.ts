import { html } from "../html";
import type { LauncherStateDto } from "../protocol";

export const LOGO = html`<svg class="logo" viewBox="0 0 36 36" aria-hidden="true" fill="none"
  stroke="currentColor" stroke-linejoin="round" stroke-linecap="round">
  <path d="M18 3 31 10.5v15L18 33 5 25.5v-15z" stroke-width="2.4"/>
  <path d="m12 13.5 5.5 4.5-5.5 4.5m7.5-.7H25" stroke-width="2.3"/>
</svg>`;

export function brand({ brand_name, app_version }: LauncherStateDto, subline: string) {
  return html`<div class="brand">
    <div class="brand-mark">${LOGO}</div>
    <div>
      <div class="brand-title">${brand_name}<span class="version-tag">v${app_version}</span></div>
      <div class="brand-subline clip">${subline}</div>
    </div>
  </div>`;
}
