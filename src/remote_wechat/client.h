#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "net/json_exchange.h"

// The iLink bot API. Nothing here retries.

namespace orvana {

Result<HttpClient> build_wechat_http_client(const NetworkSettings& network, Duration timeout);
Result<Url> wechat_endpoint(std::string_view base_url, std::string_view name);

struct WeChatInboundMsg {
  std::string from_user_id;
  std::string text;
  std::optional<std::string> message_id;
  std::optional<std::string> context_token;
};

struct WeChatUpdates {
  int64_t errcode = 0;
  std::optional<std::string> errmsg;
  // Never empty.
  std::optional<std::string> get_updates_buf;
  std::optional<uint64_t> longpolling_timeout_ms;
  // Only those of users, and only their text.
  std::vector<WeChatInboundMsg> msgs;
  // The server let the poll run out. Otherwise it is a poll without messages.
  bool is_unanswered = false;
};

WeChatUpdates parse_wechat_updates_json(const Json& reply);
bool is_wechat_auth_expired(int64_t code, const std::optional<std::string>& message);

// The whole message of a poll or a send that the server refused because the login has expired.
inline constexpr std::string_view kWeChatLoginExpired =
    "微信登录已失效，请重新点击扫码绑定恢复在线";

// Whom a message goes to.
struct WeChatPeer {
  std::string user_id;
  std::optional<std::string> context_token;
};

enum class Typing { kOn = 1, kOver = 2 };

// A bot that is logged in. Any thread may call.
struct WeChatAccount {
  HttpClient client;
  Clock clock;
  std::string base_url;
  std::string bot_token;

  // A poll that the server leaves unanswered is one without messages, and says so.
  Result<WeChatUpdates> poll_wechat_updates(const std::string& cursor,
                                            std::optional<uint64_t> server_timeout_ms,
                                            std::stop_token stop) const;

  // Fails with `kWeChatLoginExpired` when the server says that the login has expired.
  Result<> send_wechat_item(const WeChatPeer& peer, Json item, std::stop_token stop) const;
  Result<> send_wechat_text(const WeChatPeer& peer, std::string_view text,
                            std::stop_token stop) const;

  Result<std::string> fetch_wechat_typing_ticket(const WeChatPeer& peer,
                                                 std::stop_token stop) const;
  Result<> send_wechat_typing(const WeChatPeer& peer, const std::string& ticket, Typing status,
                              std::stop_token stop) const;

  Result<Json> call(std::string_view name, Json body, const ExchangeMessages& messages,
                    std::stop_token stop) const;

 private:
  Result<HttpRequest> request(std::string_view name, Json body) const;
};

}  // namespace orvana
