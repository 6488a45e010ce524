/*
 * Builds POST requests with JSON or form bodies, and turns HTTP replies and WebSocket messages
 * into Json values. The caller sends the request and hands the outcome to `read_json_reply`, which
 * words each failure with the caller's ExchangeMessages. Nothing here keeps state between calls.
 */
#include "net/json_exchange.h"

#include "base/encoding.h"
#include "base/record.h"
#include "base/text.h"

namespace orvana {
namespace {

// The format is known only at run time, so a malformed one throws instead of failing to compile.
// One without a placeholder works, as fmt ignores the spare argument.
std::unexpected<std::string> failure(std::string_view format, const auto& cause) {
  return std::unexpected(fmt::format(fmt::runtime(format), cause));
}

}  // namespace

HttpHeader bearer(std::string_view token) {
  return {"Authorization", fmt::format("Bearer {}", token)};
}

HttpRequest json_post(Url url, const Json& body, std::vector<HttpHeader> headers) {
  headers.insert(headers.begin(), {"Content-Type", "application/json"});
  return {.url = std::move(url),
          .method = "POST",
          .headers = std::move(headers),
          .body = to_json_text(body)};
}

HttpRequest form_post(Url url,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  std::vector<std::string> pairs;
  for (const auto& [name, value] : fields) {
    // Encoded apart, so that an `&` or `=` inside a value does not read as a separator.
    pairs.push_back(form_encode(name) + '=' + form_encode(value));
  }
  return {.url = std::move(url),
          .method = "POST",
          .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
          .body = join(pairs, "&")};
}

Result<Json> read_json_reply(HttpResult<HttpResponse> response, const ExchangeMessages& messages) {
  if (!response) return failure(messages.not_sent, response.error().message);
  if (!response->is_success() && !messages.bad_status.empty()) {
    return failure(messages.bad_status, response->status());
  }
  const auto body = response->read_body(kMaxReplyBytes);
  // With `unreadable` empty, a failed or oversized read goes on as empty text, and `not_json` then
  // decides between an error and null.
  if (!body && !messages.unreadable.empty()) {
    return failure(messages.unreadable, body.error().message);
  }
  auto reply = parse_json(body ? *body : std::string_view());
  if (reply) return reply;
  if (messages.not_json.empty()) return Json();
  return failure(messages.not_json, reply.error());
}

WebSocketMessage json_message(const Json& value) {
  return {WebSocketMessage::Kind::kText, to_json_text(value)};
}

Json read_json_message(const WebSocketMessage& message) {
  if (message.kind != WebSocketMessage::Kind::kText) return {};
  return parse_json(message.bytes).value_or(Json());
}

}  // namespace orvana
