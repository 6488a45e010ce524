const ENTITIES: Record<string, string> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&#39;",
};

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (character) => ENTITIES[character] ?? character);
}

export const HANDLED_EVENTS = ["click", "input", "change", "submit", "keydown", "toggle"] as const;

export type Handlers = {
  [Type in (typeof HANDLED_EVENTS)[number]]?: (event: HTMLElementEventMap[Type]) => void;
};

/** Text that is markup already, with the handlers of its controls under their element keys. */
export class Markup {
  constructor(
    readonly text: string,
    readonly controls: [key: string, handlers: Handlers][] = [],
  ) {}
}

/** `false`, `null` and `undefined` show as nothing. */
export type Content = Markup | string | number | false | null | undefined | Content[];

function toText(content: Content, controls: Markup["controls"]): string {
  if (content instanceof Markup) {
    controls.push(...content.controls);
    return content.text;
  }
  if (Array.isArray(content)) return content.map((item) => toText(item, controls)).join("");
  return content || content === 0 ? escapeHtml(String(content)) : "";
}

/** The template tag for all markup. It escapes whatever is put in, unless that is `Markup`. */
export function html(fixed: TemplateStringsArray, ...contents: Content[]): Markup {
  const controls: Markup["controls"] = [];
  let text = fixed[0] ?? "";
  contents.forEach((content, i) => {
    text += toText(content, controls) + fixed[i + 1];
  });
  return new Markup(text, controls);
}

/** Attributes that may be absent. `true` gives the bare name. */
export function attributes(values: Record<string, string | boolean | undefined>): Markup {
  let text = "";
  for (const [name, value] of Object.entries(values)) {
    if (typeof value === "string") text += ` ${name}="${escapeHtml(value)}"`;
    else if (value) text += ` ${name}`;
  }
  return new Markup(text);
}

/** What tells a control from all others on its screen: an id, or a data attribute with its value. */
export type Key = string | [attribute: `data-${string}`, value: string];

/** The attribute that names an element, which ties these handlers to it. */
export function control(key: Key, handlers: Handlers = {}): Markup {
  const [name, value] = typeof key === "string" ? ["id", key] : key;
  return new Markup(`${name}="${escapeHtml(value)}"`, [[`${name}:${value}`, handlers]]);
}

/** The key under which an element is known from one draw to the next. */
export function elementKey(element: Element): string | null {
  if (element.id) return `id:${element.id}`;
  const name = element.getAttributeNames().find((name) => name.startsWith("data-"));
  return name ? `${name}:${element.getAttribute(name)}` : null;
}
