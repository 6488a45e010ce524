/** Tells an answer that is still wanted from one that something newer has overtaken. */
export class Generation {
  #count = 0;

  /** Overtakes all that is under way. */
  raise() {
    this.#count++;
  }

  /** Gives a test that holds until the next `raise` or `begin`. */
  watch(): () => boolean {
    const count = this.#count;
    return () => count === this.#count;
  }

  /** Overtakes all that is under way, and watches what starts now. */
  begin(): () => boolean {
    this.raise();
    return this.watch();
  }
}
