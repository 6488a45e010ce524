// The other end for the HTTP client's tests: node http_peer.js SCRATCH_DIRECTORY
// Prints its addresses as one line of JSON, and exits when its input closes.

import http from "node:http";
import https from "node:https";
import net from "node:net";
import { buffer } from "node:stream/consumers";
import { createAuthority } from "./certificates.js";
import { listen } from "./loopback.js";
import { startProxy } from "./proxy.js";

let held;

const routes = {
  "/silent": () => {},
  "/held": (response) => {
    held = response;
    response.write("first");
  },
  "/release": (response) => {
    held.end("last");
    response.end();
  },
  "/bytes": (response, query) => response.end(Buffer.alloc(Number(query.get("count")), "x")),
  "/raw": (response, query) => response.socket.end(query.get("text")),
  "/endless-head": (response) => {
    response.socket.write(`HTTP/1.1 200 OK\r\n${"X-Filler: x\r\n".repeat(100_000)}`);
  },
  "/redirect": (response, query) => {
    response.writeHead(Number(query.get("status")), { Location: query.get("to") }).end("moved");
  },
  "/proxied": (response) => response.end(proxy.requests.join("\n")),
  // How many connections to the plain server are open beside the one that asks.
  "/open": (response) => response.end(`${open.size - 1}`),
};

const open = new Set();

// Each connection's number, counted from 1 in the order of their first requests.
const connections = new WeakMap();
let accepted = 0;

// Any other path describes the request.
async function answer(request, response) {
  const { method, url, headers, socket } = request;
  const body = (await buffer(request)).toString();
  const { pathname, searchParams } = new URL(url, "http://peer");
  if (routes[pathname]) return routes[pathname](response, searchParams);
  if (!connections.has(socket)) connections.set(socket, ++accepted);
  const connection = connections.get(socket);
  const description = JSON.stringify({
    method,
    url,
    headers,
    body,
    port: socket.remotePort,
    connection,
  });
  response.writeHead(200, { "Content-Length": Buffer.byteLength(description) }).end(description);
}

const authority = createAuthority(process.argv[2]);
const lasting = (server) => listen(Object.assign(server, { keepAliveTimeout: 0 }));
const counted = http.createServer(answer).on("connection", (socket) => {
  open.add(socket);
  socket.on("close", () => open.delete(socket));
});
const plain = await lasting(counted);
const secure = await lasting(https.createServer(authority.issue("localhost", "peer.test"), answer));
const mute = await listen(net.createServer());
const proxy = await startProxy((host, port) => {
  if (host === "peer.test") return port === 443 ? secure.port : plain.port;
});

console.log(
  JSON.stringify({
    http_port: plain.port,
    https_port: secure.port,
    mute_port: mute.port,
    proxy_url: proxy.url,
    ca_file: authority.caFile,
  }),
);
process.stdin.on("end", () => process.exit()).resume();
