/*
 * Turns text from the page into command calls for the delegate, and outcomes back into JSON text.
 * A message is split into the sender's address and the request; the request is parsed, the sender
 * is compared with the document shown, and the call gets a reply closure that ends in `respond`.
 * The remaining functions build the scripts that run in the page. Nothing here keeps state between
 * calls.
 */
#include "shell/page_bridge.h"

#include "manifest/assets.h"

namespace orvana {

extern const std::string_view kBridgeScript;

namespace {

Result<CommandCall> read_request(Result<OrderedJson> parsed) {
  OrderedJson request = TRY(std::move(parsed));
  // Checked before the lookups below, since an array or a number cannot be indexed by a key.
  if (!request.is_object()) return fail("expected an object");
  CommandCall call;
  call.command = TRY(read_json<std::string>(request["command"]).context("command: {}"));
  call.payload = std::move(request["args"]);
  // Bytes win over the arguments: {"command":"x","args":{"a":1},"bytes":[1,2]} ends with a binary
  // payload of two bytes.
  if (auto bytes = TRY(read_json<std::optional<std::vector<uint8_t>>>(request["bytes"]))) {
    call.payload = OrderedJson::binary(std::move(*bytes));
  }
  return call;
}

std::string format_reply(const CommandOutcome& outcome) {
  // Doubled braces are literal ones to fmt, so a success whose text is 5 becomes {"ok":5}.
  return fmt::format("{{{}}}", outcome_member(outcome));
}

}  // namespace

Result<CommandCall> read_call(Result<OrderedJson> parsed) {
  return read_request(std::move(parsed)).context("invalid call: {}");
}

std::string outcome_member(const CommandOutcome& outcome) {
  // A success is pasted as it stands, so its text has to be JSON already. An error is plain text
  // and gets its quotes and escapes here.
  return outcome ? R"("ok":)" + outcome->text : R"("error":)" + to_json_text(outcome.error());
}

std::string bind_script(std::string_view script, const Json& settings) {
  // The line feed after the script keeps a closing line comment in it from swallowing the brace.
  return fmt::format("((settings) => {{\n{}\n}})({});", script, to_json_text(settings));
}

std::string bridge_script() {
  return bind_script(kBridgeScript, {{"localPrefix", local_scheme_url().href()},
                                     {"callUrl", fmt::format("{}://localhost/", kCallScheme)},
                                     {"callHandler", kCallHandlerName},
                                     {"dragHandler", kDragHandlerName},
                                     {"dragAttribute", kDragRegionAttribute}});
}

std::string event_script(const PageEvent& event) {
  // Serialised twice: the inner call makes the event's JSON, the outer one a string literal of it,
  // so the function receives a single string.
  return fmt::format("globalThis.deliverEvent?.({});", to_json_text(to_json_text(event)));
}

void receive_page_call(WindowDelegate& delegate, const std::optional<Url>& shown,
                       std::string_view sender, std::string_view request,
                       std::function<void(std::string)> respond) {
  auto call = read_call(parse_ordered_json(request));
  if (!call) return respond(format_reply(std::unexpected(call.error())));

  // Around a navigation a call can come from a document that is no longer the one shown.
  const auto sender_url = Url::parse(sender);
  // Origins are compared, not whole addresses, so another path on the same origin still counts. On
  // a mismatch the call goes on without a page, and the delegate decides what that may do.
  const bool is_shown = sender_url && shown && sender_url->has_same_origin(*shown);
  call->reply = [respond = std::move(respond)](const CommandOutcome& outcome) {
    respond(format_reply(outcome));
  };
  delegate.call(is_shown ? shown : std::nullopt, std::move(*call));
}

void receive_page_message(WindowDelegate& delegate, const std::optional<Url>& shown,
                          std::string_view message, std::function<void(std::string)> respond) {
  const size_t line_end = message.find('\n');
  // "a\n{}" gives the sender "a" and the request "{}". With no line feed, npos + 1 wraps to 0 and
  // both parts are the whole message.
  receive_page_call(delegate, shown, message.substr(0, line_end), message.substr(line_end + 1),
                    std::move(respond));
}

}  // namespace orvana
