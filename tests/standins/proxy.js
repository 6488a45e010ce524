// An HTTP proxy that forwards plain requests and opens CONNECT tunnels, to loopback ports only.

import http from "node:http";
import net from "node:net";
import { pipeline } from "node:stream";
import { listen } from "./loopback.js";

/**
 * `route(host, port)` names the port of 127.0.0.1 that stands for a target; without one the proxy
 * answers 403. `requests` collects lines like "CONNECT relay.test:443" and "GET http://a.test/x".
 */
export async function startProxy(route = (_host, port) => port) {
  const requests = [];
  const admit = (request, target, defaultPort) => {
    requests.push(`${request.method} ${request.url}`);
    return route(target.hostname, Number(target.port || defaultPort));
  };

  const server = http.createServer((request, response) => {
    const target = new URL(request.url);
    const port = admit(request, target, 80);
    if (!port) return response.writeHead(403).end();
    const { method, headers } = request;
    const path = target.pathname + target.search;
    const upstream = http.request({ host: "127.0.0.1", port, method, path, headers, agent: false });
    upstream.on("response", (answer) => {
      pipeline(answer, response.writeHead(answer.statusCode, answer.headers), () => {});
    });
    upstream.on("error", () => response.destroy());
    request.pipe(upstream);
  });

  server.on("connect", (request, client, head) => {
    const port = admit(request, new URL(`https://${request.url}`), 443);
    if (!port) return client.end("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    const upstream = net.connect(port, "127.0.0.1", () => {
      client.write("HTTP/1.1 200 Connection established\r\n\r\n");
    });
    upstream.write(head);
    pipeline(client, upstream, client, () => {});
  });

  const { port, close } = await listen(server);
  return { url: `http://127.0.0.1:${port}`, requests, close };
}
