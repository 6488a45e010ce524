#include "remote_qq/client.h"

#include "base/encoding.h"
#include "base/text.h"
#include "remote_channel/reconnect.h"
#include "remote_types/secret_masks.h"

namespace orvana {
namespace {

constexpr std::string_view kLabel = "QQ 接口地址";
// Private messages, and mentions in groups.
constexpr uint32_t kIntents = 1 << 25;

HttpHeader authorization(const std::string& token) {
  return {"Authorization", "QQBot " + token};
}

uint64_t token_lifetime(const Json& reply) {
  if (const auto seconds = unsigned_member(reply, "expires_in")) return *seconds;
  return parse_unsigned(string_member(reply, "expires_in").value_or("")).value_or(7200);
}

}  // namespace

Result<HttpClient> build_qq_http_client(const NetworkSettings& network, Duration timeout) {
  return make_platform_client(network, timeout).context("初始化 QQ 网络客户端失败: {}");
}

std::optional<QqInboundMsg> parse_qq_dispatch_event(std::string_view type, const Json& data) {
  const bool is_group = type == "GROUP_AT_MESSAGE_CREATE";
  if (!is_group && type != "C2C_MESSAGE_CREATE") return std::nullopt;
  const auto id = text_member(data, {"id"});
  const auto content = text_member(data, {"content"});
  const auto sender = text_member(member_or_null(data, "author"),
                                  {is_group ? "member_openid" : "user_openid", "id"});
  const auto openid = is_group ? text_member(data, {"group_openid"}) : sender;
  if (!id || !content || !sender || !openid) return std::nullopt;
  return QqInboundMsg{
      .target = {is_group ? QqReplyTarget::Kind::kGroup : QqReplyTarget::Kind::kUser, *openid},
      .peer_id = (is_group ? "group:" : "c2c:") + *openid,
      .sender_id = *sender,
      .msg_id = *id,
      .content = *content};
}

Json build_qq_identify_payload(const std::string& token) {
  const Json properties = {{"$os", "macos"}, {"$browser", "orvana"}, {"$device", "orvana"}};
  const Json data = {{"token", authorization(token).value},
                     {"intents", kIntents},
                     {"shard", {0, 1}},
                     {"properties", properties}};
  return {{"op", 2}, {"d", data}};
}

Result<TokenCache::Token> QqBot::fetch_qq_access_token(std::stop_token stop) const {
  const Url url = TRY(parse_secure_url(product.qq_token_url, kLabel));
  const HttpRequest request =
      json_post(url, {{"appId", trim(app_id)}, {"clientSecret", trim(app_secret)}});
  const Json reply = TRY(
      read_json_reply(client.send(request, stop), {.not_sent = "连接 QQ 机器人鉴权接口失败: {}",
                                                   .bad_status = "QQ 鉴权接口返回异常状态 HTTP {}",
                                                   .not_json = "QQ 鉴权响应 JSON 无效"}));
  if (const auto token = text_member(reply, {"access_token"})) {
    return TokenCache::Token::expiring_in(token_lifetime(reply), *token);
  }
  return fail("QQ 机器人鉴权被拒绝：{}",
              string_member(reply, "message").value_or("AppID 或 AppSecret 无效"));
}

Result<std::string> QqBot::get_token(TokenCache& cache, std::stop_token stop) const {
  return cache.get_token(app_id, [&] { return fetch_qq_access_token(stop); });
}

Result<Url> QqBot::fetch_qq_gateway_url(const std::string& token, std::stop_token stop) const {
  const Url url = TRY(secure_endpoint(product.qq_api_url, "/gateway", kLabel));
  const HttpRequest request{.url = url, .headers = {authorization(token)}};
  const Json reply =
      TRY(read_json_reply(client.send(request, stop), {.not_sent = "获取 QQ Gateway 地址失败: {}",
                                                       .bad_status = "QQ Gateway 接口返回 HTTP {}",
                                                       .not_json = "QQ Gateway 响应 JSON 无效"}));
  const auto gateway = text_member(reply, {"url"});
  if (!gateway) return fail("QQ Gateway 未返回 wss:// 连接地址");
  return parse_secure_url(*gateway, "QQ Gateway 地址");
}

Result<> QqBot::send_qq_reply(const std::string& token, const QqInboundMsg& to,
                              std::string_view content, uint32_t number,
                              std::stop_token stop) const {
  const std::string path = fmt::format(
      "/v2/{}/{}/messages", to.target.kind == QqReplyTarget::Kind::kGroup ? "groups" : "users",
      percent_encode_component(to.target.openid));
  const Url url = TRY(secure_endpoint(product.qq_api_url, path, kLabel));
  const Json body = {
      {"content", content}, {"msg_type", 0}, {"msg_id", to.msg_id}, {"msg_seq", number}};
  HttpResponse response = TRY(client.send(json_post(url, body, {authorization(token)}), stop)
                                  .context("发送 QQ 回复失败: {}"));
  const std::string answer = response.read_body(kMaxReplyBytes).value_or("");
  if (response.is_success()) return {};
  return fail("QQ 回复失败 (HTTP {}): {}", response.status(), hide_secret(answer, token));
}

}  // namespace orvana
