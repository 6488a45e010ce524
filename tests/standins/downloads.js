// What the mirror and the update feed share: a loopback server of files.

import { createServer } from "node:http";
import { setTimeout as sleep } from "node:timers/promises";
import { listen } from "./loopback.js";

const PROCESSOR = process.arch === "arm64" ? "aarch64" : "x86_64";
export const PLATFORM_TARGET = `${process.platform}-${PROCESSOR}`;

/** A route that announces all of `bytes` and sends half, then hangs up or stays silent. */
export const halfOf =
  (bytes, { stall = false } = {}) =>
  (_request, response) => {
    response.writeHead(200, { "content-length": bytes.length });
    response.write(bytes.subarray(0, bytes.length >> 1), () => stall || response.destroy());
  };

/** A route that sends `bytes` in `pieces`, with a pause after each. */
export const slowly =
  (bytes, { pieces = 50, pause = 40 } = {}) =>
  async (_request, response) => {
    response.writeHead(200, { "content-length": bytes.length });
    const size = Math.ceil(bytes.length / pieces);
    for (let at = 0; at < bytes.length && !response.destroyed; at += size) {
      response.write(bytes.subarray(at, at + size));
      await sleep(pause);
    }
    response.end();
  };

/**
 * `files` holds, by path, a buffer, a route `(request, response)`, or a value to send as JSON. It
 * may be changed at any time. `requests` holds `{ path, headers }` for all that came in.
 */
export async function startDownloads() {
  const files = {};
  const requests = [];
  const { port, close } = await listen(
    createServer((request, response) => {
      requests.push({ path: request.url, headers: request.headers });
      const file = files[request.url];
      if (file === undefined) return response.writeHead(404).end();
      if (typeof file === "function") return file(request, response);
      response.end(Buffer.isBuffer(file) ? file : JSON.stringify(file));
    }),
  );
  return { origin: `http://127.0.0.1:${port}`, files, requests, close };
}
