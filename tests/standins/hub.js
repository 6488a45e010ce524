// The cloud hub, as its runners see it.

import assert from "node:assert/strict";
import { RELAY_KEY } from "./relay.js";
import { Service } from "./service.js";

export class Hub extends Service {
  static USER = "hub-session";
  key = RELAY_KEY;
  /** The messages of each type that runners have sent. */
  hellos = [];
  progress = [];
  /** Each "result", with `to`, the session of its task. */
  replies = [];
  /** Whether new connections are left unread from the start. */
  stall = false;
  #sessions = new Map();
  #accepted = new WeakSet();

  get product() {
    return { hub_url: this.origin };
  }

  get settings() {
    return { enabled: true };
  }

  deliver(prompt, { from = Hub.USER } = {}) {
    const task_id = `task-${this.#sessions.size}`;
    this.#sessions.set(task_id, from);
    this.send({ type: "task", task_id, session_id: from, prompt });
    return task_id;
  }

  get isListening() {
    return [...this.sockets].some((socket) => this.#accepted.has(socket));
  }

  accept(socket, url) {
    assert.equal(url.pathname, "/ws/runner");
    if (this.stall) return void socket.pause();
    const say = (message) => socket.send(JSON.stringify(message));
    const handlers = {
      hello: (hello) => {
        this.hellos.push(hello);
        if (hello.api_key !== this.key)
          return say({ type: "error", error: `unknown key ${hello.api_key}` });
        this.#accepted.add(socket);
        say({ type: "hello_ack" });
      },
      ping: () => say({ type: "pong" }),
      progress: (message) => this.progress.push(message),
      result: (message) =>
        this.replies.push({ ...message, to: this.#sessions.get(message.task_id) }),
    };
    const read = (message) => handlers[message.type](message);
    socket.on("message", (text) => this.guard(() => read(JSON.parse(text))));
  }
}
