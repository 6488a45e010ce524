#include "remote_wechat/platform.h"

#include "base/text.h"
#include "remote_channel/reconnect.h"
#include "remote_channel/seen_set.h"
#include "remote_types/utilities.h"
#include "remote_wechat/login.h"
#include "remote_wechat/responder.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

constexpr Duration kCursorSaveInterval = 5s;

class WeChatLoop {
 public:
  WeChatLoop(const CodexContext& codex, ChannelHost& host, TokenCache& typing_tickets,
             HttpClient client, std::stop_token stop)
      : codex_(codex),
        host_(host),
        typing_tickets_(typing_tickets),
        client_(std::move(client)),
        stop_(stop) {}

  void run_wechat_loop() {
    keep_connected(host_, stop_, std::bind_front(&WeChatLoop::poll, this));
    if (has_unsaved_cursor_) host_.store().save().ignore();
  }

 private:
  Result<AfterAttempt> poll(Backoff& backoff) {
    const WeChatConfig login = host_.store().read([](const auto& config) { return config.wechat; });
    if (!trimmed_or_none(login.bot_token)) return AfterAttempt::kEnd;
    const WeChatAccount account{client_, codex_.clock,
                                address_or_default(login.base_url, codex_.product.wechat_api_url),
                                *login.bot_token};
    WeChatUpdates updates =
        TRY(account.poll_wechat_updates(login.get_updates_buf, server_timeout_ms_, stop_));
    if (updates.longpolling_timeout_ms) server_timeout_ms_ = updates.longpolling_timeout_ms;
    if (updates.errcode != 0) return refused(updates);

    backoff.reset();
    host_.set_channel_state(ChannelRuntimeState::kConnected);
    if (updates.get_updates_buf && updates.get_updates_buf != login.get_updates_buf)
      store_cursor(updates);
    for (WeChatInboundMsg& message : updates.msgs) {
      if (is_new(message)) hand_over(account, std::move(message));
    }
    return AfterAttempt::kGoOn;
  }

  Result<AfterAttempt> refused(const WeChatUpdates& updates) {
    if (!is_wechat_auth_expired(updates.errcode, updates.errmsg)) {
      return std::unexpected(
          updates.errmsg.value_or(fmt::format("微信服务端返回错误码 {}", updates.errcode)));
    }
    const std::string message = "微信登录已失效，请重新点击扫码绑定恢复在线";
    host_.set_channel_state(ChannelRuntimeState::kError, message);
    host_.push_log(LogDirection::kErr, "-", message);
    return AfterAttempt::kEnd;
  }

  // It is on the disk before a message runs: a crash loses one rather than running it twice.
  void store_cursor(const WeChatUpdates& updates) {
    host_.store().change([&](PersistedRemoteConfig& config) {
      // The settings may belong to another login by now.
      if (!stop_.stop_requested()) config.wechat.get_updates_buf = *updates.get_updates_buf;
    });
    has_unsaved_cursor_ = updates.msgs.empty() && time_until(next_cursor_save_) > 0s;
    if (has_unsaved_cursor_) return;
    host_.store().save().ignore();
    next_cursor_save_ = deadline_after(kCursorSaveInterval);
  }

  bool is_new(const WeChatInboundMsg& message) {
    if (message.message_id) return seen_.insert("id:" + *message.message_id, deadline_after(300s));
    return seen_.insert(fmt::format("fp:{}:{}:{}", message.from_user_id,
                                    message.context_token.value_or(""), message.text),
                        deadline_after(15s));
  }

  void hand_over(const WeChatAccount& account, WeChatInboundMsg message) {
    const WeChatPeer peer{message.from_user_id, message.context_token};
    host_.receive({.conversation_id = peer.user_id,
                   .sender_id = peer.user_id,
                   .text = std::move(message.text),
                   .context_token = peer.context_token,
                   .channel = RemoteChannelKind::kWeChat},
                  WeChatResponder{codex_, host_, typing_tickets_, account, peer});
  }

  const CodexContext& codex_;
  ChannelHost& host_;
  TokenCache& typing_tickets_;
  const HttpClient client_;
  const std::stop_token stop_;
  SeenSet seen_{2000};
  std::optional<uint64_t> server_timeout_ms_;
  Deadline next_cursor_save_ = deadline_after(kCursorSaveInterval);
  bool has_unsaved_cursor_ = false;
};

}  // namespace

void WeChatPlatform::run(ChannelHost& host, std::stop_token stop) {
  const auto client = build_wechat_http_client(host.network(), 18s);
  if (!client) return host.set_channel_state(ChannelRuntimeState::kError, client.error());
  WeChatLoop(codex_, host, typing_tickets_, *client, stop).run_wechat_loop();
}

Result<QrBinding> WeChatPlatform::begin_qr_binding(RemoteStore& store,
                                                   const NetworkSettings& network,
                                                   std::stop_token stop) {
  const std::string base_url =
      store.read([](const auto& config) { return config.wechat.base_url; });
  return start_wechat_qr_login(address_or_default(base_url, codex_.product.wechat_api_url), network,
                               stop);
}

}  // namespace orvana
