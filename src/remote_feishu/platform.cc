/*
 * Keeps Feishu's long connection up and passes its messages to the host. `run` builds one client
 * and has `keep_connected` call `connect` for each attempt, which gets an address, opens the
 * socket and stays in `read_frames` until the connection or the run ends. Joined payloads go
 * through `hand_over`, which drops repeated events. The token cache outlives a run, while the set
 * of seen events lasts for one run and all its reconnections.
 */
#include "remote_feishu/platform.h"

#include <algorithm>

#include "base/text.h"
#include "remote_channel/heartbeat.h"
#include "remote_channel/seen_set.h"
#include "remote_feishu/events.h"
#include "remote_feishu/frames.h"
#include "remote_feishu/registration.h"
#include "remote_feishu/responder.h"
#include "remote_types/addresses.h"
#include "remote_types/secret_masks.h"

namespace orvana {
namespace {

WebSocketMessage binary(std::string bytes) {
  return {WebSocketMessage::Kind::kBinary, std::move(bytes)};
}

// A query of "a=1&service_id=42" gives 42; a missing or unreadable number gives 0.
int32_t service_id_in(const Url& url) {
  constexpr std::string_view kName = "service_id=";
  const std::string query = url.query().value_or("");
  for (const std::string_view pair : split(query, '&')) {
    if (pair.starts_with(kName)) {
      return static_cast<int32_t>(parse_unsigned(pair.substr(kName.size())).value_or(0));
    }
  }
  return 0;
}

struct FeishuLoop {
  const Product& product;
  const SocketTimeouts& timeouts;
  ChannelHost& host;
  TokenCache& tokens;
  HttpClient client;
  std::stop_token stop;
  // Kept outside `connect`, so an event delivered again after a reconnection is still known.
  SeenMessages seen{RemoteChannelKind::kFeishu, 500};

  Result<AfterAttempt> connect(Backoff& backoff) {
    // Read anew for each attempt, so a changed login is used from the next one on.
    const FeishuConfig login = host.store().read([](const auto& config) { return config.feishu; });
    // The id and secret are dereferenced just below, so this check must come first.
    if (!login.has_credentials()) return AfterAttempt::kEnd;
    const FeishuApp app{client, address_or_default(login.domain, product.feishu_api_url),
                        *login.app_id, *login.app_secret};
    const FeishuEndpoint endpoint = TRY(app.fetch_feishu_ws_endpoint(stop));
    const auto socket = TRY(
        WebSocket::connect(endpoint.url, host.network(), stop, deadline_after(timeouts.handshake))
            .context("飞书 WebSocket 握手失败: {}"));
    // Reset after the handshake and not before, so failures to get that far do not start the
    // back-off anew.
    backoff.reset();
    host.set_channel_state(ChannelRuntimeState::kConnected);
    host.push_log(LogDirection::kSys, "-", "飞书官方 WebSocket 长连接已建立");

    read_frames(*socket, endpoint, app);
    if (stop.stop_requested()) socket->close();
    host.set_channel_state(ChannelRuntimeState::kReconnecting, "飞书长连接断开，正在自动重连...");
    // A lost connection is returned as a value and not as an error, so `keep_connected` waits but
    // leaves the state set above and logs nothing.
    return AfterAttempt::kBackOff;
  }

  void read_frames(WebSocket& socket, const FeishuEndpoint& endpoint, const FeishuApp& app) {
    int32_t service = service_id_in(endpoint.url);
    // The ping builder holds `service` by reference, so pings carry the number of the latest frame
    // that named one.
    Heartbeat heartbeat(std::max(endpoint.ping_interval, timeouts.shortest_ping), timeouts.grace,
                        [&] { return binary(build_feishu_ping_frame(service)); });
    // Belongs to one connection: fragments left over from it are not joined with those of the
    // next.
    FeishuFragmentAssembler assembler;
    while (const auto message = heartbeat.receive(socket, stop)) {
      if (message->kind != WebSocketMessage::Kind::kBinary) continue;
      const auto frame = decode_pbbp2_frame(message->bytes);
      // Control frames may name the service too, so this comes before they are skipped.
      if (frame && frame->service != 0) service = frame->service;
      if (!frame || frame->method != PbFrame::kData) continue;
      // Acknowledged before it is joined or parsed, so each fragment gets its answer, and so does
      // an event that is then ignored.
      socket.send(binary(build_feishu_ack_frame(*frame)));
      socket.flush(stop, kNoDeadline).ignore();
      if (const auto payload = assembler.push(*frame)) hand_over(*payload, app);
    }
  }

  void hand_over(std::string_view payload, const FeishuApp& app) {
    const auto message = parse_feishu_event_payload(payload);
    if (!message) return;
    // Without an event id a repetition cannot be recognised, and the message is handed over each
    // time.
    if (message->event_id &&
        !seen.insert(host.store(), message->sender_open_id, *message->event_id)) {
      return;
    }
    host.receive({.conversation_id = message->chat_id,
                  .sender_id = message->sender_open_id,
                  .text = message->text,
                  .origin = MessageOrigin::kFeishu},
                 FeishuResponder{host, tokens, app, message->chat_id,
                                 mask_secret_id(message->sender_open_id)});
  }
};

}  // namespace

void FeishuPlatform::run(ChannelHost& host, std::stop_token stop) {
  const auto client = build_feishu_http_client(host.network(), std::chrono::seconds(20));
  // Without a client no attempt could be made, so the run ends here in the error state.
  if (!client) return host.set_channel_state(ChannelRuntimeState::kError, client.error());
  FeishuLoop loop{product_, timeouts_, host, tokens_, *client, stop};
  // The bound pointer to `loop` stays valid because `keep_connected` makes its attempts before it
  // returns.
  keep_connected(host, stop, std::bind_front(&FeishuLoop::connect, &loop), timeouts_.backoff);
}

Result<QrBinding> FeishuPlatform::begin_qr_binding(RemoteStore&, const NetworkSettings& network,
                                                   std::stop_token stop) {
  return begin_feishu_qr_registration(product_, network, stop);
}

}  // namespace orvana
