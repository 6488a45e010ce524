// The other end for the WebSocket client's tests: node web_socket_peer.js SCRATCH_DIRECTORY
// Prints its addresses as one line of JSON, and exits when its input closes.

import http from "node:http";
import https from "node:https";
import net from "node:net";
import { WebSocketServer } from "ws";
import { createAuthority } from "./certificates.js";
import { listen } from "./loopback.js";

const orders = {
  describe: (socket) => {
    socket.send(JSON.stringify({ url: socket.request.url, headers: socket.request.headers }));
  },
  ping: (socket) => socket.once("pong", (data) => socket.send(`pong ${data}`)).ping("7"),
  "ping-only": (socket) => socket.ping(),
  bytes: (socket, count) => socket.send(Buffer.alloc(Number(count))),
  close: (socket, code) => socket.close(Number(code)),
  cut: (socket) => socket.terminate(),
  garbage: (socket) => socket.request.socket.write(Buffer.alloc(16, 0xff)),
  mute: (socket) => socket.pause(),
};

// Obeys a text that is an order, and echoes anything else.
function accept(socket, request) {
  socket.request = request;
  socket.on("error", () => {});
  socket.on("message", (data, binary) => {
    const [order, argument] = String(data).split(" ");
    orders[order] ? orders[order](socket, argument) : socket.send(data, { binary });
  });
}

async function serve(scheme, server) {
  new WebSocketServer({ server }).on("connection", accept);
  return `${scheme}://127.0.0.1:${(await listen(server)).port}`;
}

const authority = createAuthority(process.argv[2]);
console.log(
  JSON.stringify({
    plain: await serve("ws", http.createServer()),
    by_address: await serve("wss", https.createServer(authority.issue("127.0.0.1"))),
    by_name: await serve("wss", https.createServer(authority.issue("localhost"))),
    stalling: await serve("wss", net.createServer()),
    ca_file: authority.caFile,
  }),
);
process.stdin.on("end", () => process.exit()).resume();
