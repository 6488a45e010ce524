#pragma once

#include <stop_token>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "net/http_client.h"
#include "net/web_socket.h"

// Talking to a service that answers in JSON.

namespace orvana {

inline constexpr size_t kMaxReplyBytes = 16 << 20;

HttpHeader bearer(std::string_view token);
HttpRequest json_post(Url url, const Json& body, std::vector<HttpHeader> headers = {});
HttpRequest form_post(Url url,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> fields);

// What a caller says at each point where an exchange can fail. Each may have a placeholder, for the
// cause or the status.
struct ExchangeMessages {
  std::string_view not_sent;
  // If empty, any status will do.
  std::string_view bad_status;
  // If empty, a body that cannot be read counts as an empty one.
  std::string_view unreadable;
  // If empty, a body that is no JSON counts as null.
  std::string_view not_json;
};

Result<Json> read_json_reply(HttpResult<HttpResponse> response, const ExchangeMessages& messages);

WebSocketMessage json_message(const Json& value);
// Null unless the message is a text that holds JSON.
Json read_json_message(const WebSocketMessage& message);

}  // namespace orvana
