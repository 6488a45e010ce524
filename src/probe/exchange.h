#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "net/http_client.h"

// What probing and key verification share. Private to this folder.

namespace orvana {

struct TimedResponse {
  HttpResponse response;
  // Until the head of the response arrived; at least 1.
  uint64_t rtt_ms;
};

HttpResult<TimedResponse> send_timed(const HttpClient& client, HttpRequest request,
                                     std::stop_token stop);

// Nothing when the request failed, the status is not 2xx, or the body is cut short or too large.
std::optional<std::string> successful_body(HttpResponse& response);
std::optional<std::string> fetch_body(const HttpClient& client, HttpRequest request,
                                      std::stop_token stop);

}  // namespace orvana
