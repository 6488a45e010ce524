/*
 * Sends a Feishu app's requests as JSON and turns each reply into a value or a worded error.
 * `post` builds a request under the app's domain, and `call` sends it and accepts the reply if its
 * `code` is 0. `get_token` goes through the shared cache and fetches on a miss; the card and text
 * methods take that token as an argument, so a caller gets it first. The address of the long
 * connection is asked for with the app's id and secret instead.
 */
#include "remote_feishu/client.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/record.h"
#include "base/text.h"
#include "remote_channel/reconnect.h"
#include "remote_types/secret_masks.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kMessages = "/open-apis/im/v1/messages";

// What is said when a request fails. A refusal is `refused`, the code and the platform's message.
struct Wording {
  // The texts given for this hold a `{}` for the cause, whereas `call` itself puts the code and
  // reason after `refused`.
  std::string_view not_sent;
  std::string_view not_json;
  std::string_view refused;
  const char* default_reason;
};

Result<HttpRequest> post(const FeishuApp& app, std::string_view path, const Json& body,
                         std::vector<HttpHeader> headers = {}) {
  return json_post(TRY(secure_endpoint(app.domain, path, "飞书开放平台地址")), body,
                   std::move(headers));
}

Result<Json> call(const FeishuApp& app, const HttpRequest& request, const Wording& wording,
                  std::stop_token stop) {
  Json reply = TRY(read_json_reply(app.client.send(request, stop),
                                   {.not_sent = wording.not_sent, .not_json = wording.not_json}));
  // A reply without a readable `code` counts as -1, and so as a refusal.
  const int64_t code = signed_member(reply, "code").value_or(-1);
  if (code == 0) return reply;
  std::string reason = string_member(reply, "msg").value_or(wording.default_reason);
  // The platform's message could repeat the token in an error that is shown or logged. The part
  // after the header's last space is masked: of "Bearer abc", that is "abc".
  for (const auto& [name, value] : request.headers) {
    if (name == "Authorization") reason = hide_secret(reason, split(value, ' ').back());
  }
  return fail("{} (code={}): {}", wording.refused, code, reason);
}

Result<HttpRequest> new_message(const FeishuApp& app, const std::string& token,
                                const std::string& chat_id, std::string_view type,
                                const Json& content) {
  // `content` is a string that itself holds JSON, so the object is turned into text before it goes
  // into the body.
  return post(app, fmt::format("{}?receive_id_type=chat_id", kMessages),
              {{"receive_id", chat_id}, {"msg_type", type}, {"content", to_json_text(content)}},
              {bearer(token)});
}

Json build_feishu_card_content(const FeishuCard& card) {
  std::string body(card.markdown);
  // Exactly 6000 characters pass whole. With 6001, the first 5980 are kept and the notice is
  // added, which still leaves the result below 6000.
  if (count_characters(body) > 6000) {
    body =
        fmt::format("{}\n\n…（内容较长，后续部分已省略）", first_characters(card.markdown, 5980));
  }
  Json content;
  // `update_multi` makes the card a shared one, which `patch_feishu_card_message` needs in order
  // to change it later.
  content["config"] = {{"wide_screen_mode", true}, {"update_multi", true}};
  content["header"]["title"] = {{"tag", "plain_text"}, {"content", card.title}};
  content["header"]["template"] = card.colour;
  content["elements"][0] = {{"tag", "markdown"}, {"content", body}};
  return content;
}

Result<TokenCache::Token> fetch_feishu_tenant_token_with_ttl(const FeishuApp& app,
                                                             std::stop_token stop) {
  const Json body = {{"app_id", trim(app.app_id)}, {"app_secret", trim(app.app_secret)}};
  const Wording wording{"获取飞书 tenant_access_token 失败: {}", "飞书 token 响应 JSON 无效",
                        "飞书鉴权失败", "鉴权失败"};
  const Json reply = TRY(call(
      app, TRY(post(app, "/open-apis/auth/v3/tenant_access_token/internal", body)), wording, stop));
  const auto token = string_member(reply, "tenant_access_token");
  if (!token) return fail("飞书未返回 tenant_access_token");
  // Without `expire` the token is taken to last 7200 seconds, of which 6900 are left for use.
  return TokenCache::Token::expiring_in(unsigned_member(reply, "expire").value_or(7200), *token);
}

}  // namespace

Result<HttpClient> build_feishu_http_client(const NetworkSettings& network, Duration timeout) {
  return make_platform_client(network, timeout).context("初始化飞书网络客户端失败: {}");
}

Result<FeishuEndpoint> FeishuApp::fetch_feishu_ws_endpoint(std::stop_token stop) const {
  // This endpoint spells its keys differently from the token request, so the two bodies cannot be
  // shared.
  const Json body = {{"AppID", trim(app_id)}, {"AppSecret", trim(app_secret)}};
  HttpRequest request = TRY(post(*this, "/callback/ws/endpoint", body, {{"locale", "zh"}}));
  // Set on this request alone, whatever timeout the client was built with.
  request.timeout = 15s;
  const Wording wording{"连接飞书长连接网关失败: {}", "飞书长连接网关响应 JSON 格式无效",
                        "飞书校验失败",
                        "请检查 App ID 与 App Secret 是否正确，并确认已在飞书后台开启长连接订阅"};
  const Json reply = TRY(call(*this, request, wording, stop));
  const Json* data = find_member(reply, "data");
  if (!data) return fail("飞书长连接响应缺少 data 字段");
  const auto address = text_member(*data, {"URL", "url"});
  if (!address) return fail("飞书未返回 WebSocket URL");
  // The address comes out of a reply and carries a secret in its query, so it must pass the same
  // check for TLS or loopback as a configured one.
  const Url url = TRY(parse_secure_url(*address, "飞书长连接地址"));
  // In seconds: a missing interval becomes 90, and 600 is cut to 240. A 0 passes here, and
  // `read_frames` raises it to the shortest ping that its timeouts allow.
  const uint64_t interval =
      unsigned_member(member_or_null(*data, "ClientConfig"), "PingInterval").value_or(90);
  return FeishuEndpoint{url, std::chrono::seconds(std::min<uint64_t>(interval, 240))};
}

Result<std::string> FeishuApp::get_token(TokenCache& cache, std::stop_token stop) const {
  // Apps, and domains for the same app, get separate entries. The secret is no part of the key, so
  // after a change of the secret alone the old token is used until it expires or the cache is
  // invalidated.
  return cache.get_token(fmt::format("{}|{}", domain, app_id),
                         [&] { return fetch_feishu_tenant_token_with_ttl(*this, stop); });
}

Result<std::string> FeishuApp::send_feishu_card_message(const std::string& token,
                                                        const std::string& chat_id,
                                                        const FeishuCard& card,
                                                        std::stop_token stop) const {
  HttpRequest request =
      TRY(new_message(*this, token, chat_id, "interactive", build_feishu_card_content(card)));
  const Wording wording{"发送飞书交互卡片失败: {}", "飞书卡片发送响应 JSON 无效",
                        "飞书卡片发送失败", "发送失败"};
  const Json reply = TRY(call(*this, request, wording, stop));
  // A card without an id could not be patched later, so its absence is a failure even when `code`
  // is 0.
  if (auto id = string_member(member_or_null(reply, "data"), "message_id")) return *std::move(id);
  return fail("飞书未返回卡片 message_id");
}

Result<> FeishuApp::patch_feishu_card_message(const std::string& token,
                                              const std::string& message_id, const FeishuCard& card,
                                              std::stop_token stop) const {
  // Encoded as one path component, so that a slash or question mark in the id cannot change which
  // address is called.
  const std::string path =
      fmt::format("{}/{}", kMessages, percent_encode_component(trim(message_id)));
  // The whole card is built and sent again, cut to length by the same rule as when it was new.
  const Json body = {{"msg_type", "interactive"},
                     {"content", to_json_text(build_feishu_card_content(card))}};
  HttpRequest request = TRY(post(*this, path, body, {bearer(token)}));
  // A patch differs from what `post` builds in its method alone.
  request.method = "PATCH";
  const Wording wording{"更新飞书交互卡片失败: {}", "飞书卡片更新响应 JSON 无效",
                        "飞书卡片更新失败", "更新失败"};
  TRY(call(*this, request, wording, stop));
  return {};
}

Result<> FeishuApp::send_feishu_text_message(const std::string& token, const std::string& chat_id,
                                             std::string_view text, std::stop_token stop) const {
  // The text goes out uncut; the limit on length applies to cards.
  HttpRequest request = TRY(new_message(*this, token, chat_id, "text", {{"text", text}}));
  const Wording wording{"发送飞书回复失败: {}", "飞书发送消息响应 JSON 无效", "飞书回复失败",
                        "发送失败"};
  TRY(call(*this, request, wording, stop));
  return {};
}

}  // namespace orvana
