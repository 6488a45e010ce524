// What the chat platforms' stand-ins share: a strict service over TLS, with WebSocket connections.

import { createServer } from "node:https";
import { buffer } from "node:stream/consumers";
import { WebSocketServer } from "ws";
import { listen } from "./loopback.js";

export class Service {
  /** Whatever a handler threw: the ways in which the client broke the protocol. */
  faults = [];
  /** The open WebSocket connections that are not muted. */
  sockets = new Set();
  /** How many there have been. */
  connections = 0;
  /** How many of the coming handshakes are left hanging. */
  handshakesToStall = 0;

  /**
   * `tls` is the key and certificate for 127.0.0.1. A subclass has `routes`, a map from
   * "METHOD /path" (where * is one segment) to `(request, response, ...segments)`. What that gives
   * is sent as JSON, unless it is undefined. `accept(socket, url)` gets each WebSocket connection.
   */
  async start(tls) {
    const server = createServer(tls, (request, response) => this.#serve(request, response));
    server.keepAliveTimeout = 0;
    const verifyClient = (_client, admit) =>
      this.handshakesToStall > 0 ? this.handshakesToStall-- : admit(true);
    new WebSocketServer({ server, verifyClient }).on("connection", (socket, { url }) => {
      this.connections++;
      this.sockets.add(socket);
      socket.on("close", () => this.sockets.delete(socket)).on("error", () => {});
      this.guard(() => this.accept(socket, new URL(url, this.origin)));
    });
    const { port, close } = await listen(server);
    this.origin = `https://127.0.0.1:${port}`;
    this.socketOrigin = `wss://127.0.0.1:${port}`;
    this.close = close;
    return this;
  }

  /** Runs `action`, and notes what it throws. */
  guard(action) {
    try {
      return action();
    } catch (error) {
      this.faults.push(error);
    }
  }

  /** Sends to every connection: a text or a buffer as it is, anything else as JSON. */
  send(data) {
    const isRaw = typeof data === "string" || data instanceof Uint8Array;
    for (const socket of this.sockets) socket.send(isRaw ? data : JSON.stringify(data));
  }

  /** Resets the connections. */
  cut() {
    for (const socket of this.sockets) socket.terminate();
    this.sockets.clear();
  }

  /** Leaves the connections open, but never hears or says anything on them again. */
  mute() {
    for (const socket of this.sockets) socket.pause();
    this.sockets.clear();
  }

  async #serve(incoming, response) {
    const body = await buffer(incoming).catch(() => null);
    if (!body) return;
    const url = new URL(incoming.url, this.origin);
    const request = { url, headers: incoming.headers, socket: incoming.socket, body };
    try {
      if (incoming.headers["content-type"] === "application/json") request.json = JSON.parse(body);
      const [handle, segments] = this.#route(`${incoming.method} ${url.pathname}`);
      const reply = await handle(request, response, ...segments);
      if (reply !== undefined) response.end(JSON.stringify(reply));
    } catch (error) {
      this.faults.push(error);
      response.writeHead(400).end("{}");
    }
  }

  #route(line) {
    for (const [pattern, handle] of Object.entries(this.routes)) {
      const match = line.match(`^${pattern.replaceAll("*", "([^/]+)")}$`);
      if (match) return [handle, match.slice(1).map(decodeURIComponent)];
    }
    throw new Error(`no such route: ${line}`);
  }
}
