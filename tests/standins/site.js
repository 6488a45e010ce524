import { createServer } from "node:http";
import { listen } from "./loopback.js";

/** A loopback web site. `pages` holds the HTML of each path. */
export async function startSite(pages) {
  const { port, close } = await listen(
    createServer((request, response) => {
      const page = pages[request.url];
      response.writeHead(page ? 200 : 404, { "content-type": "text/html; charset=utf-8" });
      response.end(`<!doctype html>${page ?? "not found"}`);
    }),
  );
  return { origin: `http://127.0.0.1:${port}`, close };
}
