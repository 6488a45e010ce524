#include "remote_qq/platform.h"

#include <algorithm>

#include "base/text.h"
#include "remote_channel/heartbeat.h"
#include "remote_channel/seen_set.h"
#include "remote_qq/client.h"
#include "remote_types/reply_chunks.h"
#include "remote_types/secret_masks.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

enum Op { kDispatch = 0, kHeartbeat = 1, kReconnect = 7, kInvalidSession = 9, kHello = 10 };

constexpr int kAuthenticationFailed = 4004;
constexpr size_t kChunkLength = 1400;

struct QqResponder {
  ChannelHost& host;
  TokenCache& tokens;
  QqBot bot;
  QqInboundMsg message;

  void operator()(RemoteRequest& request, std::stop_token stop) const {
    const std::string text = request.run({}, stop).text;
    const std::string masked = mask_secret_id(message.sender_id);
    const auto token = bot.get_token(tokens, stop);
    if (!token) return host.push_log(LogDirection::kErr, masked, token.error());
    uint32_t number = 0;
    const auto sent = send_in_chunks(text, kChunkLength, [&](const std::string& chunk) {
      return bot.send_qq_reply(*token, message, chunk, ++number, stop);
    });
    if (!sent) {
      tokens.invalidate();
      host.push_log(LogDirection::kErr, masked, sent.error());
    }
    host.push_log(LogDirection::kOut, masked, text);
  }
};

struct QqLoop {
  const Product& product;
  const SocketTimeouts& timeouts;
  ChannelHost& host;
  TokenCache& tokens;
  HttpClient client;
  std::stop_token stop;
  SeenMessages seen{RemoteChannelKind::kQq, 2000};

  Result<AfterAttempt> connect(Backoff& backoff) {
    const QqConfig login = host.store().read([](const auto& config) { return config.qq; });
    if (!login.has_credentials()) return AfterAttempt::kEnd;
    const QqBot bot{product, client, *login.app_id, *login.app_secret};
    const std::string token = TRY(bot.get_token(tokens, stop));
    auto gateway = bot.fetch_qq_gateway_url(token, stop);
    if (!gateway) tokens.invalidate();
    const auto socket = TRY(WebSocket::connect(TRY(std::move(gateway)), host.network(), stop,
                                               deadline_after(timeouts.handshake))
                                .context("QQ Gateway WebSocket 连接失败: {}"));

    read_payloads(*socket, bot, token, backoff);
    if (stop.stop_requested()) socket->close();
    if (socket->close_code() == kAuthenticationFailed) tokens.invalidate();
    host.set_channel_state(ChannelRuntimeState::kReconnecting, "QQ 网关连接断开，正在重连...");
    return AfterAttempt::kBackOff;
  }

  void read_payloads(WebSocket& socket, const QqBot& bot, const std::string& token,
                     Backoff& backoff) {
    Json last_sequence;
    const auto ping = [&] { return json_message({{"op", kHeartbeat}, {"d", last_sequence}}); };
    Heartbeat heartbeat(30s, timeouts.grace, ping);
    while (const auto message = heartbeat.receive(socket, stop)) {
      const Json payload = read_json_message(*message);
      const Json& data = member_or_null(payload, "d");
      if (const auto sequence = unsigned_member(payload, "s")) last_sequence = *sequence;
      switch (signed_member(payload, "op").value_or(-1)) {
        case kHello:
          if (const auto interval = unsigned_member(data, "heartbeat_interval")) {
            const Duration asked(std::min<uint64_t>(*interval, 90'000));
            heartbeat = Heartbeat(std::max(asked, timeouts.shortest_ping), timeouts.grace, ping);
          }
          socket.send(json_message(build_qq_identify_payload(token)));
          break;
        case kDispatch:
          dispatch(string_member(payload, "t").value_or(""), data, bot, backoff);
          break;
        case kInvalidSession:
          return tokens.invalidate();
        case kReconnect:
          return;
        default:
          // Heartbeat acknowledgements, and codes that this client has no use for.
          break;
      }
    }
  }

  void dispatch(const std::string& type, const Json& data, const QqBot& bot, Backoff& backoff) {
    if (type == "READY") {
      backoff.reset();
      host.set_channel_state(ChannelRuntimeState::kConnected);
      host.push_log(LogDirection::kSys, "-", "QQ 机器人 Gateway 已在线");
    }
    auto message = parse_qq_dispatch_event(type, data);
    if (!message || !seen.insert(host.store(), message->sender_id, message->msg_id)) return;
    // The responder, which may wait long, has no use for it.
    std::string text = std::move(message->content);
    host.receive({.conversation_id = message->peer_id,
                  .sender_id = message->sender_id,
                  .text = std::move(text),
                  .origin = MessageOrigin::kQq},
                 QqResponder{host, tokens, bot, *message});
  }
};

}  // namespace

void QqPlatform::run(ChannelHost& host, std::stop_token stop) {
  const auto client = build_qq_http_client(host.network(), 20s);
  if (!client) return host.set_channel_state(ChannelRuntimeState::kError, client.error());
  QqLoop loop{product_, timeouts_, host, tokens_, *client, stop};
  keep_connected(host, stop, std::bind_front(&QqLoop::connect, &loop), timeouts_.backoff);
}

Result<QrBinding> QqPlatform::begin_qr_binding(RemoteStore&, const NetworkSettings&,
                                               std::stop_token) {
  return fail("QQ 通道请直接填写 QQ 开放平台 AppID 与 AppSecret 完成绑定");
}

Result<ChannelCredentials> verify_qq_credentials(const Product& product,
                                                 const NetworkSettings& network,
                                                 std::string_view app_id,
                                                 std::string_view app_secret,
                                                 std::stop_token stop) {
  if (is_blank(app_id) || is_blank(app_secret)) return fail("请输入 QQ 机器人 AppID 和 AppSecret");
  const HttpClient client = TRY(build_qq_http_client(network, 15s));
  const QqBot bot{product, client, std::string(trim(app_id)), std::string(trim(app_secret))};
  TRY(bot.fetch_qq_gateway_url(TRY(bot.fetch_qq_access_token(stop)).value, stop));
  const auto store = [bot](PersistedRemoteConfig& config) {
    config.qq.app_id = bot.app_id;
    config.qq.app_secret = bot.app_secret;
  };
  return ChannelCredentials{store, "QQ 机器人凭证验证通过，正在连接官方网关..."};
}

}  // namespace orvana
