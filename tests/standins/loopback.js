import { once } from "node:events";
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

/** A port of 127.0.0.1 on which nothing listens. */
export async function unusedPort() {
  const { port, close } = await listen(createServer());
  await close();
  return port;
}
