import { settle } from "../../../bridge";
import { Generation } from "../../../generation";

/** One thing read from the application. Only the answer of the latest read is kept. */
export class Reading<Value> {
  /** The last answer. A failed read leaves it. */
  value: Value | null = null;
  loading = false;
  error: string | null = null;
  readonly #generation = new Generation();

  constructor(private readonly changed: () => void) {}

  /** Whether `value` is the answer of the latest read. */
  get isFresh(): boolean {
    return this.value !== null && !this.loading && this.error === null;
  }

  /** `onSettled` runs before the change is announced, and not for a read that was overtaken. */
  async load(call: Promise<Value>, onSettled?: () => void) {
    const isCurrent = this.#generation.begin();
    this.loading = true;
    this.error = null;
    this.changed();
    const { value, error } = await settle(call);
    if (!isCurrent()) return;
    this.value = value ?? this.value;
    this.error = error;
    this.loading = false;
    onSettled?.();
    this.changed();
  }

  /** Drops the answer that is on its way. */
  abandon() {
    this.#generation.raise();
    this.loading = false;
  }

  reset() {
    this.abandon();
    this.value = null;
    this.error = null;
  }
}
