#include "remote_wechat/login.h"

#include "base/encoding.h"
#include "base/text.h"
#include "remote_channel/reconnect.h"
#include "remote_pairing/pairing.h"
#include "remote_types/qr_code.h"
#include "remote_wechat/client.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

constexpr auto kCodeLifetime = 300s;

struct Login {
  HttpClient client;
  std::string base_url;
  std::string code;

  Result<HttpRequest> request(std::string_view name_and_query) const {
    const Url url = TRY(wechat_endpoint(base_url, name_and_query));
    return HttpRequest{.url = url, .headers = {{"iLink-App-ClientVersion", "1"}}};
  }
};

// Null while the server has nothing to say.
Result<Json> poll_wechat_qr_status(const Login& login, std::stop_token stop) {
  HttpRequest request =
      TRY(login.request("get_qrcode_status?qrcode=" + percent_encode_component(login.code)));
  request.timeout = 38s;
  auto response = login.client.send(std::move(request), stop);
  if (!response && response.error().kind == HttpError::Kind::kTimeout) return Json();
  return read_json_reply(std::move(response), {.not_sent = "轮询微信扫码状态失败: {}",
                                               .bad_status = "微信扫码状态接口返回 HTTP {}",
                                               .unreadable = "读取微信扫码状态失败: {}",
                                               .not_json = "微信扫码状态 JSON 解析失败"});
}

std::optional<ChannelCredentials> confirmed_login(const Json& reply) {
  const WeChatConfig login{.base_url = text_member(reply, {"baseurl", "base_url"}).value_or(""),
                           .bot_token = text_member(reply, {"bot_token", "ilink_bot_token"}),
                           .bot_id = text_member(reply, {"ilink_bot_id", "bot_id", "account_id"}),
                           .user_id = text_member(reply, {"ilink_user_id", "user_id"})};
  if (!login.bot_token) return std::nullopt;
  const auto store = [login](PersistedRemoteConfig& config) {
    const auto url = parse_secure_url(login.base_url, "");
    if (url && url->is_http_or_https()) config.wechat.base_url = login.base_url;
    config.wechat.bot_token = login.bot_token;
    config.wechat.bot_id = login.bot_id;
    config.wechat.user_id = login.user_id;
    config.wechat.get_updates_buf.clear();
    allow_sender(config, RemoteChannelKind::kWeChat, login.user_id.value_or(""));
  };
  return ChannelCredentials{store, "微信扫码绑定成功，正在启动远程消息监听..."};
}

QrOutcome watch_login(Login login, const QrReports& reports, std::stop_token cancelled) {
  const Deadline deadline = deadline_after(kCodeLifetime);
  for (Duration pause = 0s; sleep_for(pause, cancelled) && time_until(deadline) > 0s;) {
    const auto reply = poll_wechat_qr_status(login, cancelled);
    pause = reply ? 600ms : 2s;
    if (!reply) {
      reports.log_error(fmt::format("扫码状态轮询异常：{}", reply.error()));
      continue;
    }
    const std::string status =
        to_ascii_lower(text_member(*reply, {"status", "state"}).value_or("wait"));
    if (is_one_of(status, {"expired", "timeout"})) {
      return QrExpired{"二维码已过期，请点击「重新生成二维码」再试。"};
    }
    if (is_one_of(status, {"confirmed", "success"})) {
      if (auto credentials = confirmed_login(*reply)) return *std::move(credentials);
    } else if (is_one_of(status, {"scaned", "scanned", "scaned_but_redirect"})) {
      const auto host = text_member(*reply, {"redirect_host"});
      if (host && status == "scaned_but_redirect") login.base_url = "https://" + *host;
      reports.update_qr_status(QrStatus::kScanned, "已扫码！请在手机微信上点击「确认」完成绑定...");
      pause = 400ms;
    }
  }
  return QrTimedOut();
}

}  // namespace

Result<QrBinding> start_wechat_qr_login(const std::string& base_url, const NetworkSettings& network,
                                        std::stop_token stop) {
  const HttpClient client = TRY(build_wechat_http_client(network, 15s));
  Login login{client, base_url};
  const Json reply =
      TRY(read_json_reply(client.send(TRY(login.request("get_bot_qrcode?bot_type=3")), stop),
                          {.not_sent = "获取微信绑定二维码失败: {}",
                           .bad_status = "微信二维码接口返回 HTTP {}",
                           .unreadable = "读取微信二维码响应失败: {}",
                           .not_json = "微信二维码响应 JSON 解析失败"}));
  login.code = text_member(reply, {"qrcode", "qr_code"}).value_or("");
  if (login.code.empty()) return fail("微信接口未返回 qrcode 标识");
  const auto link = text_member(reply, {"qrcode_img_content", "qrcode_url", "qr_url"});
  if (!link) return fail("微信接口未返回二维码内容链接");
  const std::string picture = TRY(render_qr_svg(*link));
  return QrBinding{
      .session = {.channel = RemoteChannelKind::kWeChat,
                  .qr_svg = picture,
                  .qr_url = *link,
                  .message = "请使用手机微信「扫一扫」扫描下方二维码，并在手机上确认登录",
                  .expires_in = kCodeLifetime.count()},
      .log_line = "已生成微信绑定二维码，等待手机扫码",
      .poll = std::bind_front(watch_login, login)};
}

}  // namespace orvana
