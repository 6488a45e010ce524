// A relay that tests can steer only through Codex's prompt:
//
//   run <command>   has Codex run the command, and then says "ran"
//   refuse          answers HTTP 400
//   stall           says "thinking…", and never finishes
//
// To any other prompt it repeats the thread so far, as in "one / (one) / two", so that the reply
// shows what Codex remembers. As a program it prints its address and key, and exits when its input
// closes.

import { realpathSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { answer, eventStream, message, responseEvents, shellCall, startRelay } from "./relay.js";

// A message's content is its text, as fast mode sends it, or a list of parts, as Codex does.
const textOf = ({ content }) =>
  typeof content === "string" ? content : content.map(({ text }) => text ?? "").join("");

// Codex adds messages of its own in the user's name, as markup or under a heading.
const conversation = (input) =>
  input
    .filter((item) => item.role === "user" || item.role === "assistant")
    .map((item) => ({ role: item.role, text: textOf(item) }))
    .filter(({ text }) => !/^[<#]/.test(text));

function respond(relay, request, response) {
  const { input } = request.body;
  const said = conversation(input);
  const prompt = said.findLast(({ role }) => role === "user").text;
  const send = (item, ends = true) => {
    const events = responseEvents(`resp_${relay.requests.length}`, [item]);
    response.writeHead(200, { "content-type": "text/event-stream" });
    response[ends ? "end" : "write"](eventStream(ends ? events : events.slice(0, -2)));
  };

  if (request.headers.authorization !== `Bearer ${relay.key}`) {
    answer(400, "wrong key")(request, response);
  } else if (prompt === "refuse") {
    answer(400, "refused by the relay")(request, response);
  } else if (prompt === "stall") {
    send(message("thinking…"), false);
  } else if (!prompt.startsWith("run ")) {
    send(message(said.map(({ role, text }) => (role === "user" ? text : `(${text})`)).join(" / ")));
  } else if (input.at(-1).type === "function_call_output") {
    send(message("ran"));
  } else {
    send(shellCall(prompt.slice(4), `call_${relay.requests.length}`));
  }
}

/** Has a relay from `startRelay` answer as above. */
export function answerPrompts(relay) {
  relay.routes.responses = (request, response) => respond(relay, request, response);
}

if (process.argv[1] && realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const relay = await startRelay();
  answerPrompts(relay);
  console.log(JSON.stringify({ url: relay.url, key: relay.key }));
  process.stdin.on("end", () => process.exit()).resume();
}
