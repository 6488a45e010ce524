import { elementKey, HANDLED_EVENTS, type Handlers, type Markup } from "../html";
import { FocusKeeper } from "./focus";
import { patch } from "./patch";
import { keepTokensWhole } from "./tokens";

export interface Screens {
  /** Names the screen that is due. Focus, open sections and scrolling start afresh with a new one. */
  key(): string;
  draw(): Markup;
  afterDraw?(): void;
}

/** Draws into `root`, and takes its events to the handlers of the last draw. */
export class Renderer {
  readonly #focus: FocusKeeper;
  #controls = new Map<string | null, Handlers>();
  #drawnKey: string | null = null;
  #composing = false;
  #deferred = false;

  constructor(
    private readonly root: HTMLElement,
    private readonly screens: Screens,
  ) {
    this.#focus = new FocusKeeper(root);
    // While capturing, because "toggle" does not bubble.
    for (const type of HANDLED_EVENTS) {
      root.addEventListener(type, (event) => this.#dispatch(type, event), true);
    }
    root.addEventListener("compositionstart", () => {
      this.#composing = true;
    });
    root.addEventListener("compositionend", () => {
      this.#composing = false;
      queueMicrotask(() => this.#deferred && this.render());
    });
  }

  /** Waits, on the same screen, until the input method has finished its composition. */
  render() {
    const key = this.screens.key();
    const isSameScreen = key === this.#drawnKey;
    this.#deferred = isSameScreen && this.#composing;
    if (this.#deferred) return;

    const { text, controls } = this.screens.draw();
    this.#controls = new Map(controls);
    this.#drawnKey = key;
    const template = document.createElement("template");
    template.innerHTML = text;
    keepTokensWhole(template.content);
    if (isSameScreen) {
      this.#focus.capture();
      patch(this.root, template.content);
      this.#focus.restore();
    } else {
      this.#composing = false;
      this.#focus.forget();
      this.root.replaceChildren(template.content);
    }
    this.screens.afterDraw?.();
  }

  #dispatch(type: keyof Handlers, event: Event) {
    // A submission would load another page in place of this one.
    if (type === "submit") event.preventDefault();
    for (const node of event.composedPath()) {
      const handler = node instanceof Element && this.#controls.get(elementKey(node))?.[type];
      if (!handler) continue;
      if (!node.matches(":disabled")) handler(event as never);
      return;
    }
  }
}
