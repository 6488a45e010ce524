#include "remote_manager/channel_run.h"

#include <utility>

#include "remote_types/secret_masks.h"

namespace orvana {
namespace {

// What every platform sends of a request: its progress and its reply, masked whole before the
// platform cuts them into chunks or cards. The reply's pieces are held back while a key or token
// may still go on in the next one. The request runs until the application's exit, and the
// platform's `stop` is the end of sending, a while later: a turn that the exit broke off is
// answered with that, and one that never began hears that it did not run.
class MaskedRequest final : public RemoteRequest {
 public:
  MaskedRequest(std::unique_ptr<RemoteRequest> request, const SecretFilter& secrets,
                std::stop_token exit)
      : request_(std::move(request)), secrets_(secrets), exit_(std::move(exit)) {}

  bool is_authorized() const override { return request_->is_authorized(); }
  bool shows_progress() const override { return request_->shows_progress(); }
  bool is_spare() const override { return request_->is_spare(); }
  bool runs_long() const override { return request_->runs_long(); }
  void when_ready(std::function<void()> start) override { request_->when_ready(std::move(start)); }

  RemoteTurnResponse run(const ProgressSink& progress, std::stop_token /*sending*/) override {
    ProgressSink masked_progress;
    std::string unfinished;
    const auto pass_on = [&](BridgeProgressEvent event) {
      if (event.kind == BridgeProgressEvent::Kind::kDelta) {
        unfinished += event.text;
        const size_t end = end_of_finished_tokens(unfinished);
        if (end == 0) return;
        event.text = unfinished.substr(0, end);
        unfinished.erase(0, end);
      }
      event.text = secrets_.mask(event.text);
      progress(std::move(event));
    };
    if (progress) masked_progress = pass_on;
    RemoteTurnResponse reply = request_->run(masked_progress, exit_);
    if (progress && !unfinished.empty()) {
      progress(BridgeProgressEvent::delta(secrets_.mask(std::exchange(unfinished, {}))));
    }
    reply.text = secrets_.mask(reply.text);
    if (reply.preview_url) reply.preview_url = secrets_.mask(*reply.preview_url);
    for (OutboundAttachment& file : reply.attachments)
      file.file_name = secrets_.mask(file.file_name);
    return reply;
  }

 private:
  const std::unique_ptr<RemoteRequest> request_;
  const SecretFilter& secrets_;
  const std::stop_token exit_;
};

}  // namespace

void ChannelRun::set_channel_state(ChannelRuntimeState state, std::optional<std::string> error) {
  manager_.board.set_channel_state(line_, stop_, state, std::move(error));
}

void ChannelRun::push_log(LogDirection direction, std::string_view peer, std::string_view summary) {
  manager_.board.push_log(line_, direction, peer, summary);
}

void ChannelRun::receive(InboundMessage message, Responder respond) {
  const std::string peer = mask_secret_id(message.sender_id);
  const std::string text = message.text;
  const auto log_error = [&](std::string_view summary) {
    push_log(LogDirection::kErr, "-", summary);
  };
  auto request =
      manager_.bridge.handle_inbound_rich(std::move(message), manager_.context, log_error);
  // After the gate, so that whoever the line wakes sees the new task or the new pairing.
  push_log(LogDirection::kIn, peer, text);
  if (request) answer(std::move(request), std::move(respond));
}

// Every reply of every platform and of the hub comes this way.
void ChannelRun::answer(std::unique_ptr<RemoteRequest> request, Responder respond) {
  const auto masked =
      std::make_shared<MaskedRequest>(std::move(request), manager_.secrets, manager_.exit);
  // It keeps the run, which the responder may use, until it has been sent.
  TaskGroup::Task reply = [run = shared_from_this(), request = masked, respond = std::move(respond),
                           sending = manager_.sending](std::stop_token) {
    respond(*request, sending);
  };
  if (masked->is_spare()) {
    if (stranger_replies_.waiting() < kMaxWaitingStrangerReplies) {
      stranger_replies_.send(manager_.senders, std::move(reply));
    }
    return;
  }
  const bool runs_long = masked->runs_long();
  std::shared_ptr<void> owed;
  if (!runs_long) owed = owed_.admit(stop_);
  // Until then, the request is only data in its chat's queue. A turn that can no longer start,
  // at the exit, is still told so through the senders.
  masked->when_ready([run = shared_from_this(), reply = std::move(reply), owed = std::move(owed),
                      runs_long]() mutable {
    TaskGroup::Task task = [reply = std::move(reply),
                            owed = std::move(owed)](std::stop_token stop) { reply(stop); };
    if (runs_long) {
      // A copy, so that a refused start leaves the task whole.
      if (run->manager_.tasks.spawn(task)) return;
    }
    run->owner_replies_.send(run->manager_.senders, std::move(task));
  });
}

}  // namespace orvana
