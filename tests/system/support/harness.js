import { execFileSync } from "node:child_process";
import * as fs from "node:fs";
import { createInterface } from "node:readline";
import { built, Home } from "./home.js";

// Where the harness keeps the version that a copy of it names; see tests/harness/main.cc.
const VERSION_MARKER = Buffer.from("orvana-harness-version:");

/** The version that the harness was built as. */
export const builtVersion = () =>
  execFileSync(built("orvana-harness"), ["--version"], { encoding: "utf8" }).trim();

/** The bytes of the harness as a build of another version would be. */
export function harnessOfVersion(version) {
  const bytes = fs.readFileSync(built("orvana-harness"));
  bytes.write(`${version}\0`, bytes.indexOf(VERSION_MARKER) + VERSION_MARKER.length);
  return bytes;
}

/** The application without a window. */
export class Harness {
  /** What would have gone to the system's opener. */
  opened = [];
  events = [];
  #child;
  #input = null;
  #waiting = new Map();
  #nextId = 1;

  /**
   * `as` holds further options of the spawn, such as a user id. With `input`, the path of a FIFO,
   * calls go there in place of a pipe, and a process that takes the place of the one started reads
   * on from it.
   */
  constructor(
    scope,
    {
      home = new Home(scope),
      product = {},
      env = {},
      program = built("orvana-harness"),
      as = {},
      input = null,
    } = {},
  ) {
    this.home = home;
    // Opened so that no open blocks, and so that the reader's end alone is the child's.
    const holder = input && fs.openSync(input, "r+");
    const reader = input && fs.openSync(input, "r");
    this.#input = input ? fs.openSync(input, "w") : null;
    if (holder) fs.closeSync(holder);
    this.#child = scope.spawn(program, home.productArguments(product), {
      ...as,
      env: { ...home.env, ...env },
      stdio: [reader ?? "pipe", "pipe", "inherit"],
    });
    if (reader) fs.closeSync(reader);
    createInterface({ input: this.#child.stdout })
      .on("line", (line) => this.#receive(line))
      .on("close", () => {
        for (const resolve of this.#waiting.values()) resolve({ error: "the harness has exited" });
      });
  }

  get pid() {
    return this.#child.pid;
  }

  /** Resolves with the exit code of the process that was started, whatever took its place. */
  get exited() {
    return this.#child.exited;
  }

  /** The payloads of the events of this name, so far. */
  payloads(name) {
    return this.events.filter(({ event }) => event === name).map(({ payload }) => payload);
  }

  #receive(line) {
    const arrivedAt = performance.now();
    let message;
    try {
      message = JSON.parse(line);
    } catch (error) {
      // A kill in the middle of a reply cuts its line short, and the reply is then "exited".
      if (line.startsWith('{"id":')) return;
      throw error;
    }
    if ("opened" in message) return this.opened.push(message.opened);
    if ("event" in message) return this.events.push(message);
    this.#waiting.get(message.id)({ ...message, arrivedAt });
    this.#waiting.delete(message.id);
  }

  /** Sends a line as it stands, and resolves with the reply that has this id. */
  sendLine(line, id = null) {
    if (this.#input === null) this.#child.stdin.write(`${line}\n`);
    else fs.writeSync(this.#input, `${line}\n`);
    return new Promise((resolve) => this.#waiting.set(id, resolve));
  }

  /** Resolves with the whole reply. */
  send(command, args = {}) {
    const id = this.#nextId++;
    return this.sendLine(JSON.stringify({ id, command, args }), id);
  }

  /** The result of a command that must succeed. */
  async call(command, args) {
    const reply = await this.send(command, args);
    if ("error" in reply) throw new Error(`${command}: ${reply.error}`);
    return reply.ok;
  }

  /** The message of a command; undefined when it succeeded. */
  async refusal(command, args) {
    return (await this.send(command, args)).error;
  }

  /** Ends the input, or sends a signal, and resolves with the exit code. */
  quit(signal) {
    if (signal) this.#child.kill(signal);
    else if (this.#input === null) this.#child.stdin.end();
    else fs.closeSync(this.#input);
    return this.#child.exited;
  }
}
