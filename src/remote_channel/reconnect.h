#pragma once

#include <functional>
#include <stop_token>

#include "net/http_client.h"
#include "remote_channel/backoff.h"
#include "remote_channel/host.h"

// What the four loops share in staying connected.

namespace orvana {

inline constexpr Duration kHandshakeTimeout = std::chrono::seconds(15);

// Of a loop whose platform names the interval of its pings.
struct SocketTimeouts {
  Duration shortest_ping;
  // How much longer than two intervals the platform may be silent.
  Duration grace = std::chrono::seconds(10);
  Duration handshake = kHandshakeTimeout;
  Backoff backoff = Backoff();
};

enum class AfterAttempt { kBackOff, kGoOn, kEnd };

// Makes attempts until one ends the run, or `stop` does. The message of one that fails is shown and
// logged, and the next follows after the back-off.
void keep_connected(ChannelHost& host, std::stop_token stop,
                    const std::function<Result<AfterAttempt>(Backoff&)>& attempt,
                    Backoff backoff = Backoff());

// For a platform's API. It follows no redirect, which could carry a secret elsewhere.
Result<HttpClient> make_platform_client(const NetworkSettings& network, Duration timeout,
                                        std::optional<Duration> idle_lifetime = std::nullopt);

// An address to which a secret may be sent. `label` names it in the message.
Result<Url> parse_secure_url(std::string_view text, std::string_view label);
// The same, for `path` under a base address with any number of final slashes.
Result<Url> secure_endpoint(std::string_view base, std::string_view path, std::string_view label);

}  // namespace orvana
