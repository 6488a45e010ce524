#include "remote_wechat/client.h"

#include <algorithm>
#include <atomic>

#include "base/encoding.h"
#include "base/text.h"
#include "remote_channel/reconnect.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

constexpr int kFromUser = 1;
constexpr int kFromBot = 2;
constexpr int kFinished = 2;
constexpr int kTextItem = 1;

std::atomic<uint64_t> UIN_SEQ = 1;

std::string build_wechat_uin_header(UnixSeconds now) {
  const uint32_t value = static_cast<uint32_t>(now) ^ static_cast<uint32_t>(UIN_SEQ++ * 0x9E3779B1);
  return base64_encode(std::to_string(std::max<uint32_t>(value, 1000)));
}

constexpr int64_t kLoginExpired = -14;
constexpr int kUnauthorized = 401;

// What a poll's code is when it is there but no number: no success either.
constexpr int64_t kUnreadableCode = -1;

// The first of the two that is not 0 decides, but an expired login in either outweighs the other.
int64_t first_error_code(int64_t errcode, int64_t ret) {
  if (errcode == kLoginExpired || ret == kLoginExpired) return kLoginExpired;
  return errcode != 0 ? errcode : ret;
}

int64_t error_code(const Json& reply) {
  return first_error_code(signed_member(reply, "errcode").value_or(0),
                          signed_member(reply, "ret").value_or(0));
}

// A poll that is taken for success has its messages run, and shows the channel as connected, so
// only the number 0 is success there: a number written as text counts as that number.
int64_t strict_error_code(const Json& reply, std::string_view key) {
  const Json& code = member_or_null(reply, key);
  if (code.is_null()) return 0;
  if (const auto number = signed_member(reply, key)) return *number;
  if (!code.is_string()) return kUnreadableCode;
  std::string_view text = trim(code.get_ref<const std::string&>());
  const bool is_negative = text.starts_with('-');
  if (is_negative) text.remove_prefix(1);
  const auto magnitude = parse_unsigned(text);
  if (!magnitude || *magnitude > INT64_MAX) return kUnreadableCode;
  const auto value = static_cast<int64_t>(*magnitude);
  return is_negative ? -value : value;
}

std::optional<std::string> message_id(const Json& message) {
  const std::string_view key = find_member(message, "message_id") ? "message_id" : "msg_id";
  const Json& id = member_or_null(message, key);
  return id.is_number_integer() ? id.dump() : text_member(message, {key});
}

std::optional<WeChatInboundMsg> parse_message(const Json& message) {
  const Json& type = member_or_null(message, "message_type");
  const auto sender = text_member(message, {"from_user_id"});
  if (!sender || (type.is_number_integer() && type != kFromUser)) return std::nullopt;
  std::vector<std::string> texts;
  for (const Json& item : elements_of(message, "item_list")) {
    const auto text = text_member(member_or_null(item, "text_item"), {"text"});
    if (text && signed_member(item, "type") == kTextItem) texts.push_back(*text);
  }
  if (texts.empty()) return std::nullopt;
  return WeChatInboundMsg{*sender, join(texts, "\n"), message_id(message),
                          text_member(message, {"context_token"})};
}

Json with_context_token(Json object, const WeChatPeer& peer) {
  if (peer.context_token) object["context_token"] = *peer.context_token;
  return object;
}

}  // namespace

Result<HttpClient> build_wechat_http_client(const NetworkSettings& network, Duration timeout) {
  return make_platform_client(network, timeout, /*idle_lifetime=*/90s)
      .context("初始化微信网络客户端失败: {}");
}

Result<Url> wechat_endpoint(std::string_view base_url, std::string_view name) {
  return secure_endpoint(base_url, fmt::format("/ilink/bot/{}", name), "微信接口地址");
}

WeChatUpdates parse_wechat_updates_json(const Json& reply) {
  WeChatUpdates updates{.errcode = first_error_code(strict_error_code(reply, "errcode"),
                                                    strict_error_code(reply, "ret")),
                        .errmsg = string_member(reply, "errmsg"),
                        .get_updates_buf = string_member(reply, "get_updates_buf"),
                        .longpolling_timeout_ms = unsigned_member(reply, "longpolling_timeout_ms")};
  if (updates.get_updates_buf == "") updates.get_updates_buf.reset();
  for (const Json& element : elements_of(reply, "msgs")) {
    if (auto message = parse_message(element)) updates.msgs.push_back(*std::move(message));
  }
  return updates;
}

bool is_wechat_auth_expired(int64_t code, const std::optional<std::string>& message) {
  return code == kLoginExpired || code == 401 || code == 403 || code == 40001 ||
         contains_any(to_ascii_lower(message.value_or("")),
                      {"session expired", "token expired", "invalid token", "unauthorized",
                       "invalid credential"});
}

Result<WeChatUpdates> WeChatAccount::poll_wechat_updates(const std::string& cursor,
                                                         std::optional<uint64_t> server_timeout_ms,
                                                         std::stop_token stop) const {
  HttpRequest poll = TRY(request("getupdates", {{"get_updates_buf", cursor}}));
  poll.timeout =
      Duration(std::clamp<uint64_t>(server_timeout_ms.value_or(40'000), 15'000, 65'000)) + 5s;
  // An earlier time-out is that of connecting, and no sign of a quiet server.
  const Deadline nearly_over = deadline_after(*poll.timeout - 1s);
  auto response = client.send(std::move(poll), stop);
  if (!response && response.error().kind == HttpError::Kind::kTimeout &&
      time_until(nearly_over) == 0s) {
    return WeChatUpdates{.is_unanswered = true};
  }
  // The server's way of saying that the login has expired, as a code of -14 is.
  if (response && response->status() == kUnauthorized)
    return WeChatUpdates{.errcode = kUnauthorized};
  return parse_wechat_updates_json(
      TRY(read_json_reply(std::move(response), {.not_sent = "拉取微信消息失败: {}",
                                                .bad_status = "微信 getupdates 返回 HTTP {}",
                                                .unreadable = "读取微信消息响应失败: {}",
                                                .not_json = "微信 getupdates JSON 解析失败"})));
}

Result<> WeChatAccount::send_wechat_item(const WeChatPeer& peer, Json item,
                                         std::stop_token stop) const {
  const Json message = {{"from_user_id", ""},
                        {"to_user_id", peer.user_id},
                        {"client_id", fmt::format("codex-wx-{}-{}", clock(), UIN_SEQ++)},
                        {"message_type", kFromBot},
                        {"message_state", kFinished},
                        {"item_list", Json::array({std::move(item)})}};
  const Json reply = TRY(call(
      "sendmessage", {{"msg", with_context_token(message, peer)}},
      {.not_sent = "发送微信消息失败: {}", .bad_status = "微信 sendmessage 返回 HTTP {}"}, stop));
  if (error_code(reply) == 0) return {};
  if (is_wechat_auth_expired(error_code(reply), string_member(reply, "errmsg"))) {
    return fail("{}", kWeChatLoginExpired);
  }
  return fail("微信发送失败 (code={}): {}", error_code(reply),
              string_member(reply, "errmsg").value_or("发送被微信服务端拒绝"));
}

Result<> WeChatAccount::send_wechat_text(const WeChatPeer& peer, std::string_view text,
                                         std::stop_token stop) const {
  return send_wechat_item(peer, {{"type", kTextItem}, {"text_item", {{"text", text}}}}, stop);
}

Result<std::string> WeChatAccount::fetch_wechat_typing_ticket(const WeChatPeer& peer,
                                                              std::stop_token stop) const {
  const Json reply =
      TRY(call("getconfig", with_context_token({{"ilink_user_id", peer.user_id}}, peer),
               {.not_sent = "获取微信 typing_ticket 失败: {}",
                .bad_status = "微信 getconfig 返回 HTTP {}",
                .not_json = "微信 getconfig JSON 解析失败"},
               stop));
  if (auto ticket = text_member(reply, {"typing_ticket"})) return *std::move(ticket);
  return fail("微信未返回 typing_ticket");
}

Result<> WeChatAccount::send_wechat_typing(const WeChatPeer& peer, const std::string& ticket,
                                           Typing status, std::stop_token stop) const {
  const Json body = {{"ilink_user_id", peer.user_id},
                     {"typing_ticket", ticket},
                     {"status", std::to_underlying(status)}};
  TRY(call("sendtyping", body,
           {.not_sent = "发送微信输入状态失败: {}", .bad_status = "微信 sendtyping 返回 HTTP {}"},
           stop));
  return {};
}

Result<Json> WeChatAccount::call(std::string_view name, Json body, const ExchangeMessages& messages,
                                 std::stop_token stop) const {
  return read_json_reply(client.send(TRY(request(name, std::move(body))), stop), messages);
}

Result<HttpRequest> WeChatAccount::request(std::string_view name, Json body) const {
  const Url url = TRY(wechat_endpoint(base_url, name));
  body["base_info"]["channel_version"] = "1.1.0";
  return json_post(url, body,
                   {{"AuthorizationType", "ilink_bot_token"},
                    bearer(trim(bot_token)),
                    {"X-WECHAT-UIN", build_wechat_uin_header(clock())}});
}

}  // namespace orvana
