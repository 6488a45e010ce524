// A relay on loopback: a health page, a model list, Codex's model manifest and streamed responses.

import { createServer } from "node:http";
import { text } from "node:stream/consumers";
import { listen } from "./loopback.js";

export const RELAY_KEY = "sk-relay-9f3k2q7x6789";
export const DEFAULT_REPLY = "Hello from the relay.";

/** A list item that declares nothing. Codex gets no shell with it. */
export const plainModel = (id) => ({ id, object: "model" });

/** A list item that gets a shell. `declared` is laid over what the line declares for it. */
export const codingModel = (id, declared = {}) => ({
  ...plainModel(id),
  orvana: {
    relay: {
      protocols: { responses: true },
      tools: { function_calling: true, codex: true },
      reasoning: { parameter: "reasoning.effort", efforts: ["low", "medium", "high"] },
      ...declared,
    },
  },
});

/** An entry of the Codex manifest. It too gives its model a shell. */
export const manifestEntry = (slug, fields = {}) => ({
  slug,
  supported_in_api: true,
  shell_type: "unified_exec",
  ...fields,
});

/** An output item: the model says something. */
export const message = (words) => ({
  type: "message",
  role: "assistant",
  content: [{ type: "output_text", text: words }],
});

/** An output item: the model has Codex run a command. The next request carries what it printed. */
export const shellCall = (cmd, callId = "c") => ({
  type: "function_call",
  call_id: callId,
  name: "exec_command",
  arguments: JSON.stringify({ cmd }),
});

/** A route that gives a fixed answer. A body that is no string or buffer is sent as JSON. */
export const answer =
  (status, body = "", headers = {}) =>
  (_request, response) => {
    const isRaw = typeof body === "string" || Buffer.isBuffer(body);
    response.writeHead(status, { "content-type": "application/json", ...headers });
    response.end(isRaw ? body : JSON.stringify(body));
  };

/** A route that never answers. */
export const stall = () => {};

const refusal = (status, reason) => answer(status, { error: { message: reason } });

/**
 * Starts a relay. Every option stays a property of the result, and may be changed at any time:
 *
 * - `key`: the one bearer key that everything but the health page demands.
 * - `models`: the items of the model list.
 * - `manifest`: the entries of the Codex manifest. With null the relay ignores `client_version`.
 * - `script`: a queue. Each response takes one output item, or one array of them, from its front,
 *   and says `DEFAULT_REPLY` when it is empty.
 * - `delay`: milliseconds before every answer.
 * - `routes`: handlers `(request, response)` that take over "health", "models", "manifest" or
 *   "responses", the key check included. `request` is as in `requests`; `response` is Node's.
 *
 * `requests` holds `{ method, path, headers, body }` for all that came in. The path has its query,
 * and the body is parsed when it is JSON.
 */
export async function startRelay(options = {}) {
  const server = createServer((incoming, response) => {
    text(incoming).then(
      (body) => serve(relay, incoming, body, response),
      () => response.destroy(),
    );
  });
  const { port, close } = await listen(server);

  const origin = `http://127.0.0.1:${port}`;
  const {
    key = RELAY_KEY,
    models = [codingModel("gpt-standin")],
    manifest = null,
    script = [],
    delay = 0,
    routes = {},
  } = options;
  const relay = {
    origin,
    url: `${origin}/v1`,
    requests: [],
    key,
    models,
    manifest,
    script,
    delay,
    routes,
    close,
  };
  return relay;
}

function serve(relay, { method, url: path, headers }, body, response) {
  const request = { method, path, headers, body: parseBody(body) };
  relay.requests.push(request);
  const route = routeOf(request);
  const handle = relay.routes[route] ?? ownHandler(relay, route, request);
  const timer = setTimeout(handle, relay.delay, request, response);
  response.on("close", () => clearTimeout(timer));
}

function parseBody(body) {
  try {
    return JSON.parse(body);
  } catch {
    return body || null;
  }
}

function routeOf({ method, path }) {
  const [pathname, query] = path.split("?");
  return {
    "GET /health": "health",
    "GET /v1/models": new URLSearchParams(query).has("client_version") ? "manifest" : "models",
    "POST /v1/responses": "responses",
  }[`${method} ${pathname}`];
}

function ownHandler(relay, route, { headers, body }) {
  if (!route) return refusal(404, "no such route");
  if (route === "health") return answer(200, { status: "ok" });
  if (headers.authorization !== `Bearer ${relay.key}`) return refusal(401, "invalid key");
  if (route === "manifest" && relay.manifest) return answer(200, { models: relay.manifest });
  if (route !== "responses") return answer(200, { object: "list", data: relay.models });
  if (body?.stream !== true) return refusal(400, "only streamed responses are served");

  const items = [relay.script.shift() ?? message(DEFAULT_REPLY)].flat();
  const stream = eventStream(responseEvents(`resp_${relay.requests.length}`, items));
  return answer(200, stream, { "content-type": "text/event-stream" });
}

/** Events as the body of a streamed response. */
export const eventStream = (events) =>
  events.map((event) => `event: ${event.type}\ndata: ${JSON.stringify(event)}\n\n`).join("");

/** The events of a whole response with these output items. */
export function responseEvents(id, items) {
  const output = items.map((item, index) => ({ id: `${id}_${index}`, ...item }));
  return [
    { type: "response.created", response: { id, status: "in_progress" } },
    ...output.flatMap(itemEvents),
    { type: "response.completed", response: { id, status: "completed", output } },
  ];
}

// Codex takes a delta only for an item that it has seen added.
function itemEvents(item, index) {
  const isMessage = item.type === "message";
  const deltas = (isMessage ? item.content : []).map((part, partIndex) => ({
    type: "response.output_text.delta",
    item_id: item.id,
    content_index: partIndex,
    delta: part.text,
  }));
  return [
    { type: "response.output_item.added", item: isMessage ? { ...item, content: [] } : item },
    ...deltas,
    { type: "response.output_item.done", item },
  ].map((event) => ({ ...event, output_index: index }));
}
