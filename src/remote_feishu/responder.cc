#include "remote_feishu/responder.h"

#include "base/queue.h"
#include "base/task_group.h"
#include "base/text.h"
#include "remote_types/reply_chunks.h"

namespace orvana {
namespace {

constexpr Duration kUpdateInterval(750);
constexpr size_t kCardReplyLength = 5800;
constexpr size_t kChunkLength = 3600;

// Shows the reply so far, or else the latest status.
void show_progress(Queue<BridgeProgressEvent>& events, std::stop_token done,
                   const std::function<void(std::string_view body)>& show) {
  std::string reply;
  std::string status;
  Deadline next_update = deadline_after(kUpdateInterval);
  while (const auto event = events.pop(done, kNoDeadline)) {
    if (event->kind == BridgeProgressEvent::Kind::kStatus) {
      status = "⏳ " + event->text;
    } else {
      reply += event->text;
    }
    const std::string& body = is_blank(reply) ? status : reply;
    if (body.empty() || time_until(next_update) > Duration::zero()) continue;
    show(body);
    next_update = deadline_after(kUpdateInterval);
  }
}

}  // namespace

void FeishuResponder::operator()(RemoteRequest& request, std::stop_token stop) const {
  const auto token = request.shows_progress() ? app.get_token(tokens, stop).ok() : std::nullopt;
  const FeishuCard card{"⚡ Codex 正在处理…", "blue", "正在分析你的需求并启动执行引擎…"};
  const auto card_id =
      token ? app.send_feishu_card_message(*token, chat_id, card, stop).ok() : std::nullopt;
  const RemoteTurnResponse reply =
      card_id ? run_on_card(request, *token, *card_id, stop) : request.run({}, stop);
  send_reply(reply.text, card_id, stop);
}

RemoteTurnResponse FeishuResponder::run_on_card(RemoteRequest& request, const std::string& token,
                                                const std::string& card_id,
                                                std::stop_token stop) const {
  Queue<BridgeProgressEvent> events;
  // Leaving waits for an update that is on its way, which would otherwise erase the final card.
  TaskGroup updater;
  updater.spawn([&](std::stop_token done) {
    show_progress(events, done, [&](std::string_view body) {
      app.patch_feishu_card_message(token, card_id, {"⚡ Codex 正在生成…", "blue", body}, stop)
          .ignore();
    });
  });
  return request.run([&](BridgeProgressEvent event) { events.push(std::move(event)); }, stop);
}

void FeishuResponder::send_reply(const std::string& text, const std::optional<std::string>& card_id,
                                 std::stop_token stop) const {
  const auto token = app.get_token(tokens, stop);
  if (!token) return host.push_log(LogDirection::kErr, masked_sender, token.error());
  if (!card_id || count_characters(text) > kCardReplyLength ||
      !app.patch_feishu_card_message(*token, *card_id, {"✅ Codex 回复", "green", text}, stop)) {
    const auto sent = send_in_chunks(text, kChunkLength, [&](const std::string& chunk) {
      return app.send_feishu_text_message(*token, chat_id, chunk, stop);
    });
    if (!sent) {
      // The cache's clock stands still while the computer sleeps, and the platform's does not.
      tokens.invalidate();
      host.push_log(LogDirection::kErr, masked_sender, sent.error());
    }
  }
  host.push_log(LogDirection::kOut, masked_sender, text);
}

}  // namespace orvana
