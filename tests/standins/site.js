import { createServer } from "node:http";
import { listen } from "./loopback.js";

/**
 * A loopback web site. `pages` holds the HTML of each path, or `{ type, body }` for a document of
 * another type.
 */
export async function startSite(pages) {
  const { port, close } = await listen(
    createServer((request, response) => {
      const page = pages[request.url] ?? "not found";
      const { type, body } = page.type
        ? page
        : { type: "text/html", body: `<!doctype html>${page}` };
      response.writeHead(request.url in pages ? 200 : 404, {
        "content-type": `${type}; charset=utf-8`,
      });
      response.end(body);
    }),
  );
  return { origin: `http://127.0.0.1:${port}`, close };
}
