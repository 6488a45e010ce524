// A preview service on loopback: it takes bundles, replaces them in place and serves them.
//
// As a program, `node preview.js [OPTIONS]` with the options as JSON prints `{"origin":…}`, tells
// its `requests` at /standin/requests, and runs until its input ends.

import { randomBytes } from "node:crypto";
import { realpathSync } from "node:fs";
import { createServer } from "node:http";
import { extname } from "node:path";
import { text } from "node:stream/consumers";
import { fileURLToPath } from "node:url";
import { listen } from "./loopback.js";
import { answer, RELAY_KEY } from "./relay.js";

const MAX_FILES = 30;
const MAX_BYTES = 8 * 1024 * 1024;
const CONTENT_TYPES = {
  ".css": "text/css",
  ".htm": "text/html; charset=utf-8",
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".md": "text/plain; charset=utf-8",
  ".mjs": "text/javascript",
  ".svg": "image/svg+xml",
};

const refusal = (status, error) => answer(status, { ok: false, error });

/**
 * Starts the service. Every option stays a property of the result, and may be changed at any time:
 *
 * - `key`: the one bearer key that may publish.
 * - `script`: a queue of mishaps. Each upload takes one from its front, and is served properly when
 *   there is none or it is null. A mishap is "stall", "drop" or `{ status, body, headers }`, where
 *   "{origin}" in the body stands for the service's own, or a function that is called with the
 *   upload's body when it arrives and gives one of those.
 *
 * `requests` holds `{ headers, body }` for every upload, the body parsed. `previews` maps each slug
 * to `{ editToken, title, entry, files }`, and `files` each path to its bytes. Deleting a preview
 * makes it expire.
 */
export async function startPreview({ key = RELAY_KEY, script = [] } = {}) {
  const server = createServer((request, response) => {
    text(request)
      .then((body) => handlerFor(service, request, body)(request, response))
      .catch(() => response.destroy());
  });
  const { port, close } = await listen(server);
  const origin = `http://127.0.0.1:${port}`;
  const service = { origin, key, script, requests: [], previews: new Map(), close };
  return service;
}

function handlerFor(service, { method, url, headers }, raw) {
  if (method === "GET" && url === "/standin/requests") return answer(200, service.requests);
  if (method === "GET") return page(service, url);
  if (method !== "POST" || url !== "/api/publish") return refusal(404, "no such route");

  const body = JSON.parse(raw);
  service.requests.push({ headers, body });
  const next = service.script.shift();
  const mishap = typeof next === "function" ? next(body) : next;
  if (mishap) return misbehave(service, mishap);
  if (headers.authorization !== `Bearer ${service.key}`) return refusal(401, "invalid key");
  if (headers["content-type"] !== "application/json") return refusal(415, "send JSON");
  const fault = faultOf(body);
  return fault ? refusal(400, fault) : publish(service, body);
}

function misbehave({ origin }, mishap) {
  if (mishap === "stall") return () => {};
  if (mishap === "drop") return (_request, response) => response.destroy();
  const { status, body = "", headers } = mishap;
  const raw = typeof body === "string" ? body : JSON.stringify(body);
  return answer(status, raw.replaceAll("{origin}", origin), headers);
}

const decode = (file) => Buffer.from(file.content_base64, "base64");

/** Whether it is an object of exactly these keys in this order, with text in all but `files`. */
const hasShape = (value, keys) =>
  Object.keys(value ?? {}).join() === keys.join() &&
  keys.every((key) =>
    key === "files" ? Array.isArray(value[key]) : typeof value[key] === "string",
  );

function faultOf(body) {
  const isNew = hasShape(body, ["entry", "files", "title"]);
  if (!isNew && !hasShape(body, ["edit_token", "entry", "files", "slug", "title"])) {
    return "malformed upload";
  }
  for (const file of body.files) {
    if (!hasShape(file, ["content_base64", "path"])) return "malformed file";
    if (decode(file).toString("base64") !== file.content_base64) return "malformed Base64";
    if (file.path.split("/").some((part) => ["", ".", ".."].includes(part))) return "unsafe path";
  }
  if (!body.files.some((file) => file.path === body.entry))
    return "the entry is not among the files";
  const bytes = body.files.reduce((sum, file) => sum + decode(file).length, 0);
  return body.files.length > MAX_FILES || bytes > MAX_BYTES ? "too large" : null;
}

function publish({ origin, previews }, body) {
  if ("slug" in body && previews.get(body.slug)?.editToken !== body.edit_token) {
    return refusal(403, "wrong edit token");
  }
  const { slug = randomBytes(5).toString("hex"), title, entry } = body;
  const editToken = body.edit_token ?? randomBytes(16).toString("hex");
  const files = new Map(body.files.map((file) => [file.path, decode(file)]));
  previews.set(slug, { editToken, title, entry, files });
  const url = `${origin}/s/${slug}/`;
  return answer(200, { ok: true, slug, url, edit_token: editToken, entry, title });
}

function page({ previews }, url) {
  const [, slug, rest = ""] = url.match(/^\/s\/([^/]+)\/([^?]*)/) ?? [];
  const preview = previews.get(slug);
  const path = decodeURIComponent(rest) || preview?.entry;
  const bytes = preview?.files.get(path);
  if (!bytes) return refusal(404, "no such page");
  const type = CONTENT_TYPES[extname(path).toLowerCase()] ?? "application/octet-stream";
  return answer(200, bytes, { "content-type": type });
}

if (process.argv[1] && realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const { origin } = await startPreview(JSON.parse(process.argv[2] ?? "{}"));
  console.log(JSON.stringify({ origin }));
  process.stdin.on("end", () => process.exit()).resume();
}
