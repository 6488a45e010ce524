import { randomInt } from "node:crypto";
import { once } from "node:events";
import { readFileSync } from "node:fs";
import { createServer } from "node:net";

/** Listens on a free port of 127.0.0.1. `close` also drops the connections that are still open. */
export async function listen(server) {
  const sockets = new Set();
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
    // Clients are free to hang up at any moment.
    socket.on("error", () => {});
  });
  await once(server.listen(0, "127.0.0.1"), "listening");
  return {
    port: server.address().port,
    async close() {
      server.close();
      for (const socket of sockets) socket.destroy();
      await once(server, "close");
    },
  };
}

// Above it, no port is one that a browser refuses to reach.
const LAST_BLOCKED_PORT = 10080;

/**
 * A port of the host on which nothing listens, nor will while the test runs: it lies outside the
 * range from which the system hands out ports to whoever asks for any, as every stand-in does.
 */
export async function unusedPort(host = "127.0.0.1") {
  const range = readFileSync("/proc/sys/net/ipv4/ip_local_port_range", "utf8");
  const [low, high] = range.trim().split(/\s+/).map(Number);
  for (;;) {
    const port =
      low > LAST_BLOCKED_PORT + 1
        ? randomInt(LAST_BLOCKED_PORT + 1, low)
        : randomInt(high + 1, 65536);
    const server = createServer();
    const bound = await new Promise((resolve) => {
      server.once("error", () => resolve(false));
      server.listen(port, host, () => resolve(true));
    });
    if (!bound) continue;
    server.close();
    await once(server, "close");
    return port;
  }
}
