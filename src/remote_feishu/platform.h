#pragma once

#include "remote_channel/platform.h"
#include "remote_channel/reconnect.h"
#include "remote_channel/token_cache.h"

namespace orvana {

// A Feishu bot, which gets its messages over the platform's long connection.
class FeishuPlatform final : public ChatPlatform {
 public:
  explicit FeishuPlatform(const Product& product,
                          SocketTimeouts timeouts = {.shortest_ping = std::chrono::seconds(15)})
      : product_(product), timeouts_(timeouts) {}

  void run(ChannelHost& host, std::stop_token stop) override;
  Result<QrBinding> begin_qr_binding(RemoteStore& store, const NetworkSettings& network,
                                     std::stop_token stop) override;
  void forget_tokens() override { tokens_.invalidate(); }

 private:
  const Product& product_;
  const SocketTimeouts timeouts_;
  TokenCache tokens_;
};

}  // namespace orvana
