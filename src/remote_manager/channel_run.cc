#include "remote_manager/channel_run.h"

#include "remote_types/utilities.h"

namespace orvana {
namespace {

// Anyone can write to a bot, and each answer takes a thread.
constexpr size_t kMaxStrangerReplies = 8;

}  // namespace

void ChannelRun::set_channel_state(ChannelRuntimeState state, std::optional<std::string> error) {
  manager_.board.set_channel_state(line_, stop_, state, std::move(error));
}

void ChannelRun::push_log(LogDirection direction, std::string_view peer, std::string_view summary) {
  manager_.board.push_log(line_, direction, peer, summary);
}

void ChannelRun::receive(InboundMessage message, Responder respond) {
  if (stop_.stop_requested()) return;
  const std::string peer = mask_secret_id(message.sender_id);
  const std::string text = message.text;
  auto request = manager_.bridge.handle_inbound_rich(std::move(message), manager_.context);
  // After the gate, so that whoever the line wakes sees the new task or the new pairing.
  push_log(LogDirection::kIn, peer, text);
  if (request) answer(std::move(request), std::move(respond));
}

void ChannelRun::answer(std::unique_ptr<RemoteRequest> request, Responder respond) {
  std::shared_ptr<void> place;
  if (!request->is_authorized() && !(place = wait_for_stranger_place())) return;
  manager_.tasks.spawn(
      [run = shared_from_this(), place = std::move(place),
       request = std::shared_ptr(std::move(request)),
       respond = std::move(respond)](std::stop_token stop) { respond(*request, stop); });
}

std::shared_ptr<void> ChannelRun::wait_for_stranger_place() {
  std::unique_lock lock(mutex_);
  if (!place_freed_.wait(lock, stop_, [&] { return stranger_replies_ < kMaxStrangerReplies; })) {
    return nullptr;
  }
  ++stranger_replies_;
  return {this, [run = shared_from_this()](void*) {
            const std::scoped_lock freeing(run->mutex_);
            --run->stranger_replies_;
            run->place_freed_.notify_all();
          }};
}

}  // namespace orvana
