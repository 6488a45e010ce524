#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "manifest/product.h"
#include "net/json_exchange.h"
#include "remote_channel/token_cache.h"

// The requests and payloads of the QQ bot platform.

namespace orvana {

Result<HttpClient> build_qq_http_client(const NetworkSettings& network, Duration timeout);

struct QqReplyTarget {
  enum class Kind { kUser, kGroup };

  Kind kind;
  std::string openid;
};

struct QqInboundMsg {
  QqReplyTarget target;
  std::string peer_id;
  std::string sender_id;
  std::string msg_id;
  std::string content;
};

// Nothing unless it is a private message or one that mentions the bot in a group.
std::optional<QqInboundMsg> parse_qq_dispatch_event(std::string_view type, const Json& data);
Json build_qq_identify_payload(const std::string& token);

// Any thread may call.
struct QqBot {
  const Product& product;
  HttpClient client;
  std::string app_id;
  std::string app_secret;

  Result<TokenCache::Token> fetch_qq_access_token(std::stop_token stop) const;
  Result<std::string> get_token(TokenCache& cache, std::stop_token stop) const;
  Result<Url> fetch_qq_gateway_url(const std::string& token, std::stop_token stop) const;
  // The chunks of one reply are numbered from 1.
  Result<> send_qq_reply(const std::string& token, const QqInboundMsg& to, std::string_view content,
                         uint32_t number, std::stop_token stop) const;
};

}  // namespace orvana
