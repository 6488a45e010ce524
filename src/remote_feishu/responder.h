#pragma once

#include <optional>
#include <string>

#include "remote_channel/host.h"
#include "remote_feishu/client.h"

namespace orvana {

// Answers one message. A request that goes to a model gets a card, which shows its progress and at
// last its reply; any other reply, and one that is too long for a card, goes as text.
struct FeishuResponder {
  ChannelHost& host;
  TokenCache& tokens;
  FeishuApp app;
  std::string chat_id;
  std::string masked_sender;

  void operator()(RemoteRequest& request, std::stop_token stop) const;

 private:
  RemoteTurnResponse run_on_card(RemoteRequest& request, const std::string& token,
                                 const std::string& card_id, std::stop_token stop) const;
  void send_reply(const std::string& text, const std::optional<std::string>& card_id,
                  std::stop_token stop) const;
};

}  // namespace orvana
