#pragma once

#include "codex_config/context.h"
#include "remote_channel/platform.h"
#include "remote_channel/token_cache.h"

namespace orvana {

// A WeChat bot, which is bound by a code and gets its messages by long polls.
class WeChatPlatform final : public ChatPlatform {
 public:
  explicit WeChatPlatform(const CodexContext& codex) : codex_(codex) {}

  void run(ChannelHost& host, std::stop_token stop) override;
  Result<QrBinding> begin_qr_binding(RemoteStore& store, const NetworkSettings& network,
                                     std::stop_token stop) override;
  void forget_tokens() override { typing_tickets_.invalidate(); }

 private:
  const CodexContext& codex_;
  TokenCache typing_tickets_;
};

}  // namespace orvana
