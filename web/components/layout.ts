import { attributes, type Content, control, html, type Key } from "../html";
import { hint } from "./status";

export function panelHeader(title: string, description: Content, ...buttons: Content[]) {
  return html`<header class="panel-header">
    <div><h1>${title}</h1><p>${description}</p></div>
    <div class="actions">${buttons}</div>
  </header>`;
}

export interface Heading {
  title: Content;
  subline?: Content;
  /** Stands to the right of the title. */
  aside?: Content;
}

export function heading({ title, subline, aside }: Heading) {
  return html`<div class="heading">
    <div><h2>${title}</h2>${hint(subline)}</div>
    ${aside && html`<div class="actions">${aside}</div>`}
  </div>`;
}

interface Card extends Heading {
  /** The accessible name. */
  label?: string;
  loading?: boolean;
  /** Lets `reveal` put the focus on it. */
  focusable?: boolean;
}

export function card(id: string, options: Card, ...body: Content[]) {
  const { label, loading, focusable } = options;
  const extras = {
    "aria-label": label,
    "aria-busy": loading && "true",
    tabindex: focusable && "-1",
  };
  return html`<section id="${id}" class="card" ${attributes(extras)}>
    ${heading(options)}${body}
  </section>`;
}

export function callout(title: string, text: string, action: Content) {
  return html`<section class="callout">
    <div><div class="setting-title">${title}</div>${hint(text)}</div>
    ${action}
  </section>`;
}

/** Two things at the two ends of a line. */
export function spread(left: Content, right: Content) {
  return html`<div class="spread">${left}${right}</div>`;
}

/** One line, cut with an ellipsis; the pointer shows all of it. */
export function clipped(text: string, font: "mono" | "sans" = "sans") {
  return html`<span class="clip ${font}" title="${text}">${text}</span>`;
}

export const mono = (text: Content) => html`<span class="mono">${text}</span>`;

export type Row = [key: string, value: Content];

/** A "key-values" box has short values to the right; a "metadata" list lets them wrap. */
export function definitions(look: "key-values" | "metadata", rows: Row[]) {
  const row = ([key, value]: Row) => html`<div><dt>${key}</dt><dd>${value}</dd></div>`;
  return html`<dl class="${look}">${rows.map(row)}</dl>`;
}

interface Summary {
  title: string;
  /** Stands to the right of the title. */
  aside?: Content;
}

export function collapsible(id: string, { title, aside }: Summary, ...body: Content[]) {
  return html`<details id="${id}" class="collapsible">
    <summary><span class="summary-title">${title}</span>${aside}</summary>
    <div class="stack tight">${body}</div>
  </details>`;
}

/** A section for what few users need. */
export function advanced(id: string, title: string, ...body: Content[]) {
  return collapsible(id, { title, aside: html`<span class="expand">展开</span>` }, body);
}

export function codeBlock(id: string, text: string, look: "code" | "readme" = "code") {
  // The parser drops a line break that directly follows the opening tag.
  return html`<pre id="${id}" class="${look}" tabindex="0">\n${text}</pre>`;
}

/** Asks before something is destroyed. Escape cancels. */
export function confirmation(key: Key, label: string, onCancel: () => void, ...body: Content[]) {
  const keydown = (event: KeyboardEvent) => event.key === "Escape" && onCancel();
  return html`<div ${control(key, { keydown })} class="confirmation" role="group"
    aria-label="${label}">${body}</div>`;
}
