import { attributes, type Content, control, type Handlers, html } from "../html";
import { type Drafts, isBusy, onDraftChange, state } from "../state";
import { submitButton } from "./buttons";

export interface FieldOptions {
  type?: "text" | "password" | "url" | "search";
  placeholder: string;
  /** The accessible name, for a field that stands in no `labelled`. */
  label?: string;
  invalid?: boolean;
  disabled?: boolean;
  handlers?: Handlers;
}

/** The trimmed text of a field on the screen. */
export function fieldText(id: string): string {
  const field = document.getElementById(id);
  return field instanceof HTMLInputElement ? field.value.trim() : "";
}

const targetOf = (event: Event) => event.target as HTMLInputElement;

export function textField(
  id: string,
  value: string,
  onInput: (text: string) => void,
  { type = "text", placeholder, label, invalid, disabled, handlers }: FieldOptions,
) {
  const input = (event: Event) => onInput(targetOf(event).value);
  return html`<input ${control(id, { ...handlers, input })} class="field" type="${type}"
    value="${value}" placeholder="${placeholder}" autocomplete="off" autocapitalize="off"
    spellcheck="false"
    ${attributes({ "aria-label": label, "aria-invalid": invalid && "true", disabled })}>`;
}

export function draftField(id: string, draft: keyof Drafts, options: FieldOptions) {
  return textField(id, state[draft], (text) => onDraftChange({ [draft]: text }), options);
}

export function labelled(fieldId: string, label: string, ...contents: Content[]) {
  return html`<div class="labelled"><label for="${fieldId}">${label}</label>${contents}</div>`;
}

/** A field that takes the room that its neighbours leave. */
export function fieldRow(...contents: Content[]) {
  return html`<div class="field-row">${contents}</div>`;
}

export function form(id: string, onSubmit: () => void, ...contents: Content[]) {
  return html`<form ${control(id, { submit: () => onSubmit() })} class="stack tight" novalidate>
    ${contents}
  </form>`;
}

interface Setting extends FieldOptions {
  draft: keyof Drafts;
  saveLabel: string;
  onSave: (text: string) => void;
}

/** One field and the button that saves its trimmed text under the busy lock. */
export function settingForm(name: string, setting: Setting) {
  const id = `${name}-input`;
  return form(
    `${name}-form`,
    () => setting.onSave(fieldText(id)),
    fieldRow(
      draftField(id, setting.draft, setting),
      submitButton(`btn-save-${name}`, setting.saveLabel, { disabled: isBusy() }),
    ),
  );
}

interface Selection<Value> {
  choices: [value: Value, label: string][];
  current: string;
  onChange: (value: Value) => void;
  label?: string;
}

export function select<Value extends string>(id: string, selection: Selection<Value>) {
  const { choices, current, onChange, label } = selection;
  const change = (event: Event) => onChange(targetOf(event).value as Value);
  const option = ([value, text]: [Value, string]) =>
    html`<option value="${value}" ${attributes({ selected: value === current })}>${text}</option>`;
  return html`<span class="select">
    <select ${control(id, { change })} class="field" ${attributes({ "aria-label": label })}>
      ${choices.map(option)}
    </select>
  </span>`;
}

export function settingRow(title: string, description: string, widget: Content) {
  return html`<div class="setting-row">
    <div><div class="setting-title">${title}</div><p class="hint">${description}</p></div>
    ${widget}
  </div>`;
}

interface Switch {
  label: string;
  on: boolean;
  onChange: (on: boolean) => void;
  disabled?: boolean;
}

export function toggleSwitch(id: string, { label, on, onChange, disabled }: Switch) {
  const change = (event: Event) => onChange(targetOf(event).checked);
  return html`<input ${control(id, { change })} class="switch" type="checkbox" role="switch"
    aria-label="${label}" ${attributes({ checked: on, disabled })}>`;
}
