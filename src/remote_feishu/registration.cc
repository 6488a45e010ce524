#include "remote_feishu/registration.h"

#include <algorithm>

#include "base/text.h"
#include "remote_channel/reconnect.h"
#include "remote_feishu/client.h"
#include "remote_pairing/pairing.h"
#include "remote_types/qr_code.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

constexpr Duration kRequestTimeout = 15s;
constexpr uint64_t kLongestWaitSeconds = 600;

struct Registration {
  HttpClient client;
  Url url;
  // Until the registration has moved there.
  std::optional<Url> lark_url;
  std::string device_code;
  Duration interval;
  Deadline deadline;
};

// The first key that is present decides: in the credentials' own object, else in the answer.
std::optional<std::string> credential(const Json& answer,
                                      std::initializer_list<std::string_view> keys) {
  const Json* holder = find_member(answer, "app");
  if (!holder) holder = find_member(answer, "credentials");
  const bool holds_one = holder && std::ranges::any_of(keys, [&](auto key) {
                           return find_member(*holder, key) != nullptr;
                         });
  return text_member(holds_one ? *holder : answer, keys);
}

// Nothing while the registration is pending.
std::optional<QrOutcome> parse_feishu_registration_poll(const Json& answer) {
  if (const auto error = string_member(answer, "error")) {
    if (is_one_of(*error, {"authorization_pending", "slow_down"})) return std::nullopt;
    if (is_one_of(*error, {"expired_token", "invalid_grant"})) {
      return QrExpired{"飞书二维码已过期，请重新生成。"};
    }
    const std::string reason = string_member(answer, "error_description").value_or(*error);
    return QrDenied{fmt::format("飞书授权未通过：{}", reason), reason};
  }
  const auto app_id = credential(answer, {"client_id", "app_id", "appId"});
  const auto app_secret = credential(answer, {"client_secret", "app_secret", "appSecret"});
  if (!app_id || !app_secret) return std::nullopt;
  const Json& user = member_or_null(answer, "user_info");
  const auto owner = text_member(find_member(user, "open_id") ? user : answer, {"open_id"});
  const auto store = [=](PersistedRemoteConfig& config) {
    config.feishu.app_id = app_id;
    config.feishu.app_secret = app_secret;
    config.feishu.owner_open_id = owner;
    allow_sender(config, RemoteChannelKind::kFeishu, owner.value_or(""));
  };
  return ChannelCredentials{store, "飞书扫码建应用成功，正在建立官方长连接..."};
}

Result<Json> poll_feishu_qr_registration(const Registration& registration, std::stop_token stop) {
  const HttpRequest request =
      form_post(registration.url, {{"action", "poll"}, {"device_code", registration.device_code}});
  return read_json_reply(registration.client.send(request, stop),
                         {.not_sent = "轮询飞书扫码状态失败: {}",
                          .unreadable = "读取飞书轮询响应失败: {}",
                          .not_json = "飞书轮询响应 JSON 无效"});
}

bool is_of_lark_tenant(const Json& answer) {
  return string_member(member_or_null(answer, "user_info"), "tenant_brand") == "lark";
}

QrOutcome watch_registration(Registration registration, const QrReports& reports,
                             std::stop_token cancelled) {
  for (bool waits = true; (!waits || sleep_for(registration.interval, cancelled)) &&
                          time_until(registration.deadline) > 0s;) {
    waits = true;
    const auto answer = poll_feishu_qr_registration(registration, cancelled);
    if (!answer) {
      reports.log_error(fmt::format("飞书扫码轮询异常：{}", answer.error()));
    } else if (registration.lark_url && is_of_lark_tenant(*answer)) {
      // Only Lark's own accounts service can finish it, and it is asked at once.
      registration.url = *std::exchange(registration.lark_url, std::nullopt);
      waits = false;
    } else if (auto outcome = parse_feishu_registration_poll(*answer)) {
      return *std::move(outcome);
    } else if (string_member(*answer, "error") == "slow_down") {
      registration.interval = std::min<Duration>(registration.interval + 5s, 15s);
    }
  }
  return QrTimedOut();
}

}  // namespace

Result<QrBinding> begin_feishu_qr_registration(const Product& product,
                                               const NetworkSettings& network,
                                               std::stop_token stop) {
  const HttpClient client = TRY(build_feishu_http_client(network, kRequestTimeout));
  const Url url = TRY(secure_endpoint(product.feishu_accounts_url, "/oauth/v1/app/registration",
                                      "飞书账号服务地址"));
  const Url lark_url = TRY(secure_endpoint(product.lark_accounts_url, "/oauth/v1/app/registration",
                                           "Lark 账号服务地址"));
  const HttpRequest request = form_post(url, {{"action", "begin"},
                                              {"archetype", "PersonalAgent"},
                                              {"auth_method", "client_secret"},
                                              {"request_user_info", "open_id"}});
  const Json reply = TRY(
      read_json_reply(client.send(request, stop), {.not_sent = "请求飞书扫码注册接口失败: {}",
                                                   .bad_status = "飞书扫码注册接口返回 HTTP {}",
                                                   .not_json = "飞书扫码注册返回 JSON 格式无效"}));
  const auto device_code = text_member(reply, {"device_code", "deviceCode"});
  if (!device_code) return fail("飞书未返回 device_code");
  const auto link =
      text_member(reply, {"verification_uri_complete", "qrcode_url", "qr_url", "verification_uri"});
  if (!link) return fail("飞书未返回扫码链接");
  const std::string picture = TRY(render_qr_svg(*link));

  const uint64_t expires_in = unsigned_member(reply, "expires_in").value_or(kLongestWaitSeconds);
  const std::chrono::seconds interval(
      std::clamp<uint64_t>(unsigned_member(reply, "interval").value_or(5), 2, 15));
  const Deadline deadline =
      deadline_after(std::chrono::seconds(std::min(expires_in, kLongestWaitSeconds)));
  return QrBinding{
      .session = {.channel = RemoteChannelKind::kFeishu,
                  .qr_svg = picture,
                  .qr_url = *link,
                  .user_code = string_member(reply, "user_code"),
                  .message =
                      "请使用手机飞书「扫一扫」扫描二维码，一键创建个人 Codex 机器人并自动绑定",
                  .expires_in = expires_in},
      .log_line = "已生成飞书一键建机器人二维码，等待手机扫码",
      .poll = std::bind_front(watch_registration, Registration{client, url, lark_url, *device_code,
                                                               interval, deadline})};
}

Result<ChannelCredentials> verify_feishu_credentials(
    const Product& product, const NetworkSettings& network, std::string_view app_id,
    std::string_view app_secret, std::string_view domain, std::stop_token stop) {
  if (is_blank(app_id) || is_blank(app_secret)) return fail("请输入飞书 App ID 和 App Secret");
  domain = trim(domain);
  if (!domain.starts_with("http://") && !domain.starts_with("https://")) {
    domain = product.feishu_api_url;
  }
  const HttpClient client = TRY(build_feishu_http_client(network, kRequestTimeout));
  const FeishuApp app{client, std::string(trim_trailing(domain, '/')), std::string(trim(app_id)),
                      std::string(trim(app_secret))};
  TRY(app.fetch_feishu_ws_endpoint(stop));
  const auto store = [app](PersistedRemoteConfig& config) {
    config.feishu.domain = app.domain;
    config.feishu.app_id = app.app_id;
    config.feishu.app_secret = app.app_secret;
  };
  return ChannelCredentials{store, "飞书凭证验证通过，正在启动长连接..."};
}

}  // namespace orvana
