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

/** Text that is markup already, and so is not escaped again. */
export class Markup {
  constructor(readonly text: string) {}
}

type Content = Markup | string | number | false | null | Content[];

function toText(content: Content): string {
  if (content instanceof Markup) return content.text;
  if (Array.isArray(content)) return content.map(toText).join("");
  return content === null || content === false ? "" : escapeHtml(String(content));
}

/** The template tag for all markup. It escapes whatever is put in, unless that is `Markup`. */
export function html(fixed: TemplateStringsArray, ...contents: Content[]): Markup {
  return new Markup(String.raw({ raw: fixed }, ...contents.map(toText)));
}
