// The other end for the WebSocket client's tests: node web_socket_peer.js SCRATCH_DIRECTORY
// Prints its addresses as one line of JSON, and exits when its input closes.

import { createAuthority } from "./certificates.js";
import { SocketService } from "./socket_service.js";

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
class Peer extends SocketService {
  hear(socket, data, binary) {
    const [order, argument] = String(data).split(" ");
    orders[order] ? orders[order](socket, argument) : socket.send(data, { binary });
  }
}

const authority = createAuthority(process.argv[2]);
const start = async (host) => (await new Peer().start(host && authority.issue(host))).socketOrigin;
const stalling = await new Peer().start();
stalling.fates = Array(8).fill("stall");

console.log(
  JSON.stringify({
    plain: await start(),
    by_address: await start("127.0.0.1"),
    by_name: await start("localhost"),
    stalling: stalling.socketOrigin,
    ca_file: authority.caFile,
  }),
);
process.stdin.on("end", () => process.exit()).resume();
