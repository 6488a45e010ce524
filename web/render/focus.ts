import { elementKey } from "../html";

const FOCUSABLE = "input, textarea, select, button, a, summary, [tabindex]";

/**
 * Carries the focus over a redraw that replaces its element or disables it. A control that is
 * disabled while its action runs gets the focus back afterwards, unless the user has moved on.
 */
export class FocusKeeper {
  #key: string | null = null;
  #waiting = false;

  constructor(private readonly root: HTMLElement) {
    root.addEventListener("pointerdown", () => this.forget());
  }

  forget() {
    this.#key = null;
    this.#waiting = false;
  }

  capture() {
    const focused = this.#focused();
    if (focused) this.#key = elementKey(focused);
    else if (!this.#waiting) this.#key = null;
  }

  restore() {
    this.#waiting = false;
    if (this.#key === null || this.#focused()) return;
    const candidates = [...this.root.querySelectorAll<HTMLElement>(FOCUSABLE)];
    const element = candidates.find((element) => elementKey(element) === this.#key);
    if (element?.matches(":disabled")) this.#waiting = true;
    else element?.focus({ preventScroll: true });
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
