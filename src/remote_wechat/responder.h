#pragma once

#include <atomic>
#include <memory>

#include "codex_config/context.h"
#include "remote_channel/host.h"
#include "remote_channel/token_cache.h"
#include "remote_wechat/client.h"

namespace orvana {

// Answers one message: typing and at most one progress line while the request runs, then the reply
// in chunks, then its files.
struct WeChatResponder {
  const CodexContext& codex;
  ChannelHost& host;
  TokenCache& typing_tickets;
  WeChatAccount account;
  WeChatPeer peer;
  // Set once a send has found the login expired, which ends the run's loop.
  std::shared_ptr<std::atomic<bool>> login_expired;

  void operator()(RemoteRequest& request, std::stop_token stop) const;

 private:
  void show_typing(std::stop_token done, std::stop_token stop) const;
  // `messages_sent` were sent for the request already, and count against the reply's chunks.
  void send_reply(const RemoteTurnResponse& reply, size_t messages_sent,
                  std::stop_token stop) const;
  Result<> send_wechat_text_with_retry(std::string_view text, std::stop_token stop) const;
};

}  // namespace orvana
