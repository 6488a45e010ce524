#include "remote_wechat/responder.h"

#include <atomic>
#include <variant>

#include "base/queue.h"
#include "base/task_group.h"
#include "remote_artifact/left_out.h"
#include "remote_types/reply_chunks.h"
#include "remote_types/secret_masks.h"
#include "remote_wechat/media.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

constexpr size_t kChunkLength = 1800;

// The first status that comes after three seconds, else the latest at four.
WaitResult<std::string> wait_for_progress_line(Queue<std::string>& statuses, std::stop_token done) {
  const Deadline earliest = deadline_after(3s);
  std::string line = "正在调用 Codex 处理你的需求…";
  do {
    auto status = statuses.pop(done, earliest + 1s);
    if (!status && status.error() == WaitError::kTimedOut) break;
    line = TRY(std::move(status));
  } while (time_until(earliest) > 0s);
  return "⏳ " + line;
}

}  // namespace

void WeChatResponder::operator()(RemoteRequest& request, std::stop_token stop) const {
  if (!request.shows_progress()) return send_reply(request.run({}, stop), 0, stop);

  std::atomic<bool> has_shown_progress = false;
  Queue<std::string> statuses;
  Queue<std::monostate> typing_ended;
  // Declared after what its tasks use. They end when the request does.
  TaskGroup signs;
  signs.spawn([&](std::stop_token done) {
    show_typing(done, stop);
    typing_ended.close();
  });
  signs.spawn([&](std::stop_token done) {
    const auto line = wait_for_progress_line(statuses, done);
    statuses.close();
    if (!line) return;
    has_shown_progress = true;
    account.send_wechat_text(peer, *line, done).ignore();
  });
  const auto note_status = [&](BridgeProgressEvent event) {
    if (event.kind == BridgeProgressEvent::Kind::kStatus) statuses.push(std::move(event.text));
  };
  const RemoteTurnResponse reply = request.run(note_status, stop);
  signs.request_stop();
  typing_ended.pop(stop, deadline_after(600ms)).ignore();
  send_reply(reply, has_shown_progress ? 1 : 0, stop);
}

void WeChatResponder::show_typing(std::stop_token done, std::stop_token stop) const {
  const auto ticket = typing_tickets.get_token(peer.user_id, [&]() -> Result<TokenCache::Token> {
    std::string value = TRY(account.fetch_wechat_typing_ticket(peer, stop));
    return TokenCache::Token{std::move(value), 20h};
  });
  if (!ticket) return;
  account.send_wechat_typing(peer, *ticket, Typing::kOn, stop).ignore();
  while (sleep_for(5s, done)) {
    if (!account.send_wechat_typing(peer, *ticket, Typing::kOn, stop)) {
      return typing_tickets.invalidate(peer.user_id);
    }
  }
  account.send_wechat_typing(peer, *ticket, Typing::kOver, stop).ignore();
}

void WeChatResponder::send_reply(const RemoteTurnResponse& reply, size_t messages_sent,
                                 std::stop_token stop) const {
  const std::string masked = mask_secret_id(peer.user_id);
  const auto sent = send_in_chunks(
      reply.text, kChunkLength,
      [&](const std::string& chunk) { return send_wechat_text_with_retry(chunk, stop); },
      kMaxReplyChunks - messages_sent);
  if (!sent && sent.error() == kWeChatLoginExpired) {
    *login_expired = true;
    host.set_channel_state(ChannelRuntimeState::kError, std::string(kWeChatLoginExpired));
    host.push_log(LogDirection::kErr, "-", kWeChatLoginExpired);
    return;
  }
  if (!sent) host.push_log(LogDirection::kErr, masked, sent.error());
  std::vector<std::string> left_out;
  for (const OutboundAttachment& file : reply.attachments) {
    const auto uploaded =
        send_wechat_media_file(codex, account, codex.product.wechat_cdn_url, peer, file, stop);
    if (uploaded) {
      host.push_log(LogDirection::kOut, masked, fmt::format("已发送附件：{}", file.file_name));
    } else {
      host.push_log(LogDirection::kErr, masked,
                    fmt::format("发送附件 {} 失败: {}", file.file_name, uploaded.error()));
      left_out.push_back(fmt::format("{}：{}", file.file_name, uploaded.error()));
    }
  }
  // What the phone never got is no line of what went out.
  if (sent) host.push_log(LogDirection::kOut, masked, reply.text);
  if (sent && !left_out.empty()) {
    const std::string notice = codex.secrets.mask(list_left_out("以下附件未发送：", left_out));
    send_wechat_text_with_retry(notice, stop).ignore();
  }
}

Result<> WeChatResponder::send_wechat_text_with_retry(std::string_view text,
                                                      std::stop_token stop) const {
  auto sent = account.send_wechat_text(peer, text, stop);
  for (const Duration pause : {450ms, 900ms}) {
    if (!sent && sent.error() == kWeChatLoginExpired) break;
    if (!sent && sleep_for(pause, stop)) sent = account.send_wechat_text(peer, text, stop);
  }
  return sent;
}

}  // namespace orvana
