#include "remote_wechat/platform.h"

#include "remote_channel/reconnect.h"
#include "remote_channel/seen_set.h"
#include "remote_types/addresses.h"
#include "remote_wechat/login.h"
#include "remote_wechat/responder.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

// A cursor that brings no message is saved this often, however often a server hands out a new one;
// one that brings messages, at once.
constexpr Duration kCursorSaveInterval = 5s;
// A server that answers at once with nothing new to say, or with what it said before, would
// otherwise be asked again and again.
constexpr Duration kShortestIdlePoll = 1s;
// Polls that the server left to run out, one after another, before it counts as gone.
constexpr int kUnansweredPollLimit = 2;

struct WeChatLoop {
  const CodexContext& codex;
  ChannelHost& host;
  TokenCache& typing_tickets;
  // Two, so that each keeps a connection of its own.
  HttpClient poll_client;
  HttpClient send_client;
  std::stop_token stop;
  SeenMessages seen{RemoteChannelKind::kWeChat, 2000};
  std::optional<uint64_t> server_timeout_ms;
  const std::shared_ptr<std::atomic<bool>> login_expired = std::make_shared<std::atomic<bool>>();
  Deadline next_cursor_save = deadline_after(kCursorSaveInterval);
  bool has_unsaved_cursor = false;
  int unanswered_polls = 0;

  Result<AfterAttempt> poll(Backoff& backoff) {
    const WeChatConfig login = host.store().read([](const auto& config) { return config.wechat; });
    if (!login.has_credentials()) return AfterAttempt::kEnd;
    WeChatAccount account{poll_client, codex.clock,
                          address_or_default(login.base_url, codex.product.wechat_api_url),
                          *login.bot_token};
    const Deadline earliest_next_poll = deadline_after(kShortestIdlePoll);
    WeChatUpdates updates =
        TRY(account.poll_wechat_updates(login.get_updates_buf, server_timeout_ms, stop));
    // A send has found the login expired, and said so.
    if (*login_expired) return AfterAttempt::kEnd;
    if (updates.is_unanswered) return unanswered();
    unanswered_polls = 0;
    if (updates.longpolling_timeout_ms) server_timeout_ms = updates.longpolling_timeout_ms;
    if (updates.errcode != 0) return refused(updates);

    backoff.reset();
    host.set_channel_state(ChannelRuntimeState::kConnected);
    std::vector<WeChatInboundMsg> fresh;
    for (WeChatInboundMsg& message : updates.msgs) {
      if (is_new(message)) fresh.push_back(std::move(message));
    }
    const bool has_new_cursor =
        updates.get_updates_buf && updates.get_updates_buf != login.get_updates_buf;
    if (has_new_cursor && !remember_cursor(*updates.get_updates_buf, account.bot_token)) {
      return AfterAttempt::kEnd;
    }
    if (has_unsaved_cursor && (!fresh.empty() || time_until(next_cursor_save) <= 0s)) {
      save_cursor();
    }
    account.client = send_client;
    for (WeChatInboundMsg& message : fresh) hand_over(account, std::move(message));
    if (fresh.empty()) sleep_for(time_until(earliest_next_poll), stop).ignore();
    return AfterAttempt::kGoOn;
  }

  // The next poll goes at once: this one has waited long enough.
  AfterAttempt unanswered() {
    if (++unanswered_polls == kUnansweredPollLimit) {
      const std::string message = "微信服务端连续两次未响应长轮询，正在重连...";
      host.set_channel_state(ChannelRuntimeState::kReconnecting, message);
      host.push_log(LogDirection::kErr, "-", message);
    }
    return AfterAttempt::kGoOn;
  }

  Result<AfterAttempt> refused(const WeChatUpdates& updates) {
    if (!is_wechat_auth_expired(updates.errcode, updates.errmsg)) {
      if (updates.errmsg) return std::unexpected(*updates.errmsg);
      return fail("微信服务端返回错误码 {}", updates.errcode);
    }
    host.set_channel_state(ChannelRuntimeState::kError, std::string(kWeChatLoginExpired));
    host.push_log(LogDirection::kErr, "-", kWeChatLoginExpired);
    return AfterAttempt::kEnd;
  }

  // In the settings, to be saved. False once the run has been stopped, or the settings are another
  // login's.
  bool remember_cursor(const std::string& cursor, std::string_view token) {
    bool is_stored = false;
    host.store().change([&](PersistedRemoteConfig& config) {
      is_stored = !stop.stop_requested() && config.wechat.bot_token == token;
      if (is_stored) config.wechat.get_updates_buf = cursor;
    });
    has_unsaved_cursor |= is_stored;
    return is_stored;
  }

  // New messages run once their cursor is on the disk, so that a crash loses one rather than
  // running it twice.
  void save_cursor() {
    host.store().save().ignore();
    has_unsaved_cursor = false;
    next_cursor_save = deadline_after(kCursorSaveInterval);
  }

  bool is_new(const WeChatInboundMsg& message) {
    const std::string& sender = message.from_user_id;
    RemoteStore& store = host.store();
    if (message.message_id) {
      return seen.insert(store, sender, "id:" + *message.message_id, deadline_after(300s));
    }
    return seen.insert(store, sender,
                       fmt::format("fp:{}:{}:{}", message.from_user_id,
                                   message.context_token.value_or(""), message.text),
                       deadline_after(15s));
  }

  void hand_over(const WeChatAccount& account, WeChatInboundMsg message) {
    const WeChatPeer peer{message.from_user_id, message.context_token};
    host.receive({.conversation_id = peer.user_id,
                  .sender_id = peer.user_id,
                  .text = std::move(message.text),
                  .context_token = peer.context_token,
                  .origin = MessageOrigin::kWeChat},
                 WeChatResponder{codex, host, typing_tickets, account, peer, login_expired});
  }
};

}  // namespace

void WeChatPlatform::run(ChannelHost& host, std::stop_token stop) {
  const auto poll_client = build_wechat_http_client(host.network(), 65s);
  const auto send_client =
      poll_client ? build_wechat_http_client(host.network(), 18s) : poll_client;
  if (!send_client) return host.set_channel_state(ChannelRuntimeState::kError, send_client.error());
  WeChatLoop loop{codex_, host, typing_tickets_, *poll_client, *send_client, stop};
  keep_connected(host, stop, std::bind_front(&WeChatLoop::poll, &loop));
  if (loop.has_unsaved_cursor) host.store().save().ignore();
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
