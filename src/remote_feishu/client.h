#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "net/json_exchange.h"
#include "remote_channel/token_cache.h"

// The Feishu open platform. Only the body of an answer tells success from failure.

namespace orvana {

Result<HttpClient> build_feishu_http_client(const NetworkSettings& network, Duration timeout);

struct FeishuEndpoint {
  // Its query is a secret.
  Url url;
  Duration ping_interval;
};

struct FeishuCard {
  std::string_view title;
  std::string_view colour;
  std::string_view markdown;
};

// Any thread may call.
struct FeishuApp {
  HttpClient client;
  std::string domain;
  std::string app_id;
  std::string app_secret;

  Result<FeishuEndpoint> fetch_feishu_ws_endpoint(std::stop_token stop) const;
  Result<std::string> get_token(TokenCache& cache, std::stop_token stop) const;

  // Gives the id of the new message.
  Result<std::string> send_feishu_card_message(const std::string& token, const std::string& chat_id,
                                               const FeishuCard& card, std::stop_token stop) const;
  Result<> patch_feishu_card_message(const std::string& token, const std::string& message_id,
                                     const FeishuCard& card, std::stop_token stop) const;
  Result<> send_feishu_text_message(const std::string& token, const std::string& chat_id,
                                    std::string_view text, std::stop_token stop) const;
};

}  // namespace orvana
