// The page's only way to the application. Its other end, src/shell/page_bridge.js, runs in a script
// world of its own, so the two talk through events on the window.

import type { Commands, Events } from "./protocol";

declare global {
  interface WindowEventMap {
    "orvana:reply": CustomEvent<{ id: number; reply: string }>;
    "orvana:event": CustomEvent<string>;
  }
}

type Reply = { ok: unknown } | { error: string };
type Delivery = { event: string; payload: unknown; listeners: number[] };
type Handler = (event: { payload: never }) => void;

const pendingCalls = new Map<number, (reply: Reply) => void>();
const handlers = new Map<number, Handler>();
let nextCall = 1;

window.addEventListener("orvana:reply", ({ detail: { id, reply } }) => {
  pendingCalls.get(id)?.(JSON.parse(reply));
  pendingCalls.delete(id);
});

window.addEventListener("orvana:event", ({ detail }) => {
  const { payload, listeners }: Delivery = JSON.parse(detail);
  for (const id of listeners) handlers.get(id)?.({ payload: payload as never });
});

/** Resolves with the command's result, and rejects with its message. */
export function invoke<Name extends keyof Commands>(
  command: Name,
  args: Commands[Name]["args"],
): Promise<Commands[Name]["result"]> {
  return new Promise((resolve, reject) => {
    const id = nextCall++;
    const request = JSON.stringify({ command, args });
    pendingCalls.set(id, (reply) =>
      "ok" in reply ? resolve(reply.ok as Commands[Name]["result"]) : reject(reply.error),
    );
    window.dispatchEvent(new CustomEvent("orvana:call", { detail: { id, request } }));
  });
}

/** Subscribes for the life of the page. A subscription that fails is dropped silently. */
export function listen<Name extends keyof Events>(
  event: Name,
  handler: (event: { payload: Events[Name] }) => void,
) {
  invoke("plugin:event|listen", { event }).then(
    (id) => handlers.set(id, handler),
    () => {},
  );
}

/** What to show for a rejection. */
export function errorText(error: unknown): string {
  return error instanceof Error && error.message ? error.message : String(error);
}

/** How a call ended. `error` is null exactly when it succeeded. */
export type Outcome<Value> = { value: Value; error: null } | { value: null; error: string };

export function settle<Value>(call: Promise<Value>): Promise<Outcome<Value>> {
  return call.then(
    (value) => ({ value, error: null }),
    (error) => ({ value: null, error: errorText(error) }),
  );
}
