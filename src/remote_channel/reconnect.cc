/*
 * Makes a channel's connection attempts one after another with a back-off between them, and builds
 * the HTTP client and the checked addresses that a platform uses for its requests.
 */
#include "remote_channel/reconnect.h"

#include "base/text.h"
#include "remote_types/addresses.h"

namespace orvana {

void keep_connected(ChannelHost& host, std::stop_token stop,
                    const std::function<Result<AfterAttempt>(Backoff&)>& attempt, Backoff backoff) {
  while (!stop.stop_requested()) {
    const auto next = attempt(backoff);
    // A failure backs off.
    const AfterAttempt after = next.value_or(AfterAttempt::kBackOff);
    // Asked again because an attempt cut short by `stop` may come back as a failure, which must
    // not be shown as a reconnection.
    if (stop.stop_requested() || after == AfterAttempt::kEnd) return;
    if (!next) {
      host.set_channel_state(ChannelRuntimeState::kReconnecting, next.error());
      host.push_log(LogDirection::kErr, "-", next.error());
    }
    // The result is not needed: if `stop` ended the wait, the loop condition sees it.
    if (after != AfterAttempt::kGoOn) backoff.wait(stop).ignore();
  }
}

Result<HttpClient> make_platform_client(const NetworkSettings& network, Duration timeout,
                                        std::optional<Duration> idle_lifetime) {
  return HttpClient::create({.network = network,
                             .connect_timeout = std::chrono::seconds(12),
                             .timeout = timeout,
                             .idle_lifetime = idle_lifetime});
}

Result<Url> parse_secure_url(std::string_view text, std::string_view label) {
  auto url = Url::parse(text);
  if (!url) return fail("{}格式无效", label);
  TRY(require_tls_or_loopback(*url, label));
  return url;
}

Result<Url> secure_endpoint(std::string_view base, std::string_view path, std::string_view label) {
  return parse_secure_url(fmt::format("{}{}", trim_trailing(trim(base), '/'), path), label);
}

}  // namespace orvana
