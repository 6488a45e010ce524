#include "probe/exchange.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace orvana {
namespace {

constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;

}  // namespace

HttpResult<TimedResponse> send_timed(const HttpClient& client, HttpRequest request,
                                     std::stop_token stop) {
  const auto start = std::chrono::steady_clock::now();
  HttpResponse response = TRY(client.send(std::move(request), std::move(stop)));
  const auto elapsed =
      std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start);
  return TimedResponse{std::move(response), std::max<uint64_t>(1, elapsed.count())};
}

std::optional<std::string> successful_body(HttpResponse& response) {
  return response.is_success() ? response.read_body(kMaxBodyBytes).ok() : std::nullopt;
}

std::optional<std::string> fetch_body(const HttpClient& client, HttpRequest request,
                                      std::stop_token stop) {
  auto response = client.send(std::move(request), std::move(stop));
  return response ? successful_body(*response) : std::nullopt;
}

}  // namespace orvana
