import { elementKey } from "../html";

const FOCUSABLE = "input, textarea, select, button, a, summary, [tabindex]";

/** The element and its ancestors that have an id, from the inside out. */
function sectionsAround(element: Element | null): HTMLElement[] {
  const section = element?.closest<HTMLElement>("[id]");
  return section ? [section, ...sectionsAround(section.parentElement)] : [];
}

/**
 * Carries the focus over a redraw that replaces its element or disables it. A control that is
 * disabled while its action runs gets the focus back afterwards, unless the user has moved on. When
 * a control goes away, the focus stays with what surrounded it, so that Tab goes on from there.
 */
export class FocusKeeper {
  #key: string | null = null;
  #waiting = false;
  #surroundings: HTMLElement[] = [];

  constructor(private readonly root: HTMLElement) {
    root.addEventListener("pointerdown", () => this.forget());
  }

  forget() {
    this.#key = null;
    this.#waiting = false;
  }

  capture() {
    const focused = this.#focused();
    if (focused) {
      this.#key = elementKey(focused);
      this.#surroundings = sectionsAround(focused);
    } else if (!this.#waiting) {
      this.#key = null;
    }
  }

  restore() {
    this.#waiting = false;
    if (this.#key === null || this.#focused()) return;
    const candidates = [...this.root.querySelectorAll<HTMLElement>(FOCUSABLE)];
    const element = candidates.find((element) => elementKey(element) === this.#key);
    if (element?.matches(":disabled")) this.#waiting = true;
    else (element ?? this.#nearestSection())?.focus({ preventScroll: true });
  }

  #nearestSection() {
    const section = this.#surroundings.find(({ isConnected }) => isConnected);
    if (section) section.tabIndex = -1;
    return section;
  }

  #focused(): Element | null {
    const element = document.activeElement;
    return element && this.root.contains(element) && !element.matches(":disabled") ? element : null;
  }
}

/** Moves the focus to an element and brings it into view. */
export function reveal(id: string, block: ScrollLogicalPosition = "nearest") {
  const element = document.getElementById(id);
  element?.focus({ preventScroll: true });
  element?.scrollIntoView({ block });
}
