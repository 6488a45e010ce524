// A service on loopback that answers HTTP and accepts WebSockets on one port.

import http from "node:http";
import https from "node:https";
import { text } from "node:stream/consumers";
import { WebSocketServer } from "ws";
import { listen } from "./loopback.js";

/** What a route gives to answer with another status than 200. */
export class Status {
  constructor(code, body = {}) {
    Object.assign(this, { code, body });
  }
}

/**
 * A subclass adds `routes`, and may define `greet(socket)` and `hear(socket, data, isBinary)`. It
 * is strict by asserting: what any of them throws is kept in `faults`.
 */
export class SocketService {
  /** `{ method, path, headers, body }` for all that came in. A JSON body is parsed. */
  requests = [];
  faults = [];
  /** Every WebSocket so far. Each has its `request` and `fate`, and at last its `closeCode`. */
  sockets = [];
  /** A queue, with one entry for each coming connection. "stall" leaves its handshake hanging. */
  fates = [];
  /** By method and a pattern for the whole path: `(request, ...groups)` gives the JSON answer. */
  routes = {};

  /** Over TLS when given the `key` and `cert` of 127.0.0.1. */
  async start(certificate) {
    const server = certificate ? https.createServer(certificate) : http.createServer();
    const upgrader = new WebSocketServer({ noServer: true });
    server.on("request", (request, response) => this.#answer(request, response));
    server.on("upgrade", (request, stream, head) => {
      const fate = this.fates.shift();
      if (fate === "stall") return stream.on("error", () => {});
      upgrader.handleUpgrade(request, stream, head, (socket) => {
        this.#accept(Object.assign(socket, { request, fate }));
      });
    });
    const { port, close } = await listen(server);
    const rest = `${certificate ? "s" : ""}://127.0.0.1:${port}`;
    return Object.assign(this, { port, close, origin: `http${rest}`, socketOrigin: `ws${rest}` });
  }

  /** The latest connection. */
  get socket() {
    return this.sockets.at(-1);
  }

  /** Drops the connection without a word. */
  cut() {
    this.socket.terminate();
  }

  /** Keeps the connection open, but reads and so answers nothing more. */
  mute() {
    this.socket.pause();
  }

  #accept(socket) {
    this.sockets.push(socket);
    socket.on("error", () => {});
    socket.on("close", (code) => Object.assign(socket, { closeCode: code }));
    socket.on("message", (...message) => this.#strictly(() => this.hear?.(socket, ...message)));
    this.#strictly(() => this.greet?.(socket));
  }

  async #answer(incoming, response) {
    const { method, url: path, headers } = incoming;
    const raw = await text(incoming).catch(() => null);
    if (raw === null) return;
    const result = await this.#strictly(() => {
      const body = headers["content-type"] === "application/json" ? JSON.parse(raw) : raw;
      const request = { method, path, headers, body };
      this.requests.push(request);
      for (const [pattern, route] of Object.entries(this.routes)) {
        const match = `${method} ${path}`.match(`^${pattern}$`);
        if (match) return route(request, ...match.slice(1));
      }
      throw new Error(`no route for ${method} ${path}`);
    });
    const { code, body } = result instanceof Status ? result : new Status(200, result);
    response.writeHead(code, { "content-type": "application/json" }).end(JSON.stringify(body));
  }

  async #strictly(step) {
    try {
      return await step();
    } catch (error) {
      this.faults.push(error.message);
      return new Status(400);
    }
  }
}
