import { spawn } from "node:child_process";
import { test } from "node:test";

/** Owns what a test or a benchmark starts, and ends it all in reverse order. */
export class Scope {
  #cleanups = [];

  /** Runs `body` with a scope of its own. */
  static async run(body) {
    const scope = new Scope();
    try {
      return await body(scope);
    } finally {
      for (const cleanup of scope.#cleanups.reverse()) await cleanup();
    }
  }

  defer(cleanup) {
    this.#cleanups.push(cleanup);
  }

  /** Takes over a stand-in, or anything else with a `close` method. */
  own(resource) {
    this.defer(() => resource.close());
    return resource;
  }

  /** Starts a program in a process group of its own. Its `exited` resolves with the exit code. */
  spawn(program, args, options) {
    const child = spawn(program, args, { stdio: "ignore", ...options, detached: true });
    child.exited = new Promise((resolve, reject) => child.on("exit", resolve).on("error", reject));
    const signalGroup = (signal) => {
      try {
        process.kill(-child.pid, signal);
      } catch {
        // The whole group has ended already.
      }
    };
    this.defer(async () => {
      signalGroup("SIGTERM");
      const impatience = setTimeout(signalGroup, 5000, "SIGKILL");
      await child.exited.finally(() => clearTimeout(impatience));
      signalGroup("SIGKILL");
    });
    return child;
  }
}

/** A test whose body gets a scope, then the test's context. */
export function scopedTest(name, body) {
  test(name, (t) => Scope.run((scope) => body(scope, t)));
}
