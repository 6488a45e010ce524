import { attributes, type Content, control, html, type Key, type Markup } from "../html";

export interface ButtonOptions {
  kind?: "plain" | "primary" | "danger";
  size?: "small" | "medium" | "large";
  disabled?: boolean;
}

function frame(type: string, named: Markup, label: Content, options: ButtonOptions): Markup {
  const { kind = "plain", size = "medium", disabled } = options;
  return html`<button ${named} type="${type}" class="button ${kind} ${size}"
    ${attributes({ disabled })}>${label}</button>`;
}

export function button(key: Key, label: Content, onClick: () => void, options: ButtonOptions = {}) {
  return frame("button", control(key, { click: () => onClick() }), label, options);
}

export function submitButton(key: Key, label: Content, options: ButtonOptions = {}) {
  return frame("submit", control(key), label, options);
}

export function linkButton(key: Key, label: Content, onClick: () => void, title?: string) {
  return html`<button ${control(key, { click: () => onClick() })} type="button" class="link"
    ${attributes({ title })}>${label}</button>`;
}

/** A row of buttons that wraps. */
export function actions(...contents: Content[]) {
  return html`<div class="actions">${contents}</div>`;
}

interface Segments<Value> {
  label: string;
  attribute: `data-${string}`;
  choices: [value: Value, label: string][];
  current: string;
  onChoose: (value: Value) => void;
  disabled?: boolean;
}

export function segmented<Value extends string>(segments: Segments<Value>) {
  const { label, attribute, choices, current, onChoose, disabled } = segments;
  const segment = ([value, text]: [Value, string]) => html`
    <button ${control([attribute, value], { click: () => onChoose(value) })} type="button"
      aria-pressed="${String(value === current)}" ${attributes({ disabled })}>${text}</button>`;
  return html`<div class="segmented" role="group" aria-label="${label}">${choices.map(segment)}</div>`;
}
