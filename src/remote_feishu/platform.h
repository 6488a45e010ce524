#pragma once

#include "remote_channel/platform.h"
#include "remote_channel/token_cache.h"

namespace orvana {

// A Feishu bot, which gets its messages over the platform's long connection.
class FeishuPlatform final : public ChatPlatform {
 public:
  explicit FeishuPlatform(const Product& product) : product_(product) {}

  void run(ChannelHost& host, std::stop_token stop) override;
  Result<QrBinding> begin_qr_binding(RemoteStore& store, const NetworkSettings& network,
                                     std::stop_token stop) override;
  void forget_tokens() override { tokens_.invalidate(); }

 private:
  const Product& product_;
  TokenCache tokens_;
};

}  // namespace orvana
