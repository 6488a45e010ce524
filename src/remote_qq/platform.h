#pragma once

#include "remote_channel/platform.h"
#include "remote_channel/reconnect.h"
#include "remote_channel/token_cache.h"

namespace orvana {

// A QQ bot, which gets its messages from the platform's gateway. A lost session is not resumed.
class QqPlatform final : public ChatPlatform {
 public:
  explicit QqPlatform(const Product& product,
                      SocketTimeouts timeouts = {.shortest_ping = std::chrono::seconds(5)})
      : product_(product), timeouts_(timeouts) {}

  void run(ChannelHost& host, std::stop_token stop) override;
  // QQ has no such thing.
  Result<QrBinding> begin_qr_binding(RemoteStore& store, const NetworkSettings& network,
                                     std::stop_token stop) override;
  void forget_tokens() override { tokens_.invalidate(); }

 private:
  const Product& product_;
  const SocketTimeouts timeouts_;
  TokenCache tokens_;
};

// Proves credentials that were typed in.
Result<ChannelCredentials> verify_qq_credentials(const Product& product,
                                                 const NetworkSettings& network,
                                                 std::string_view app_id,
                                                 std::string_view app_secret, std::stop_token stop);

}  // namespace orvana
