#include "remote_channel/heartbeat.h"

#include <algorithm>

namespace orvana {

WaitResult<WebSocketMessage> Heartbeat::receive(WebSocket& socket, std::stop_token stop) {
  const auto has_passed = [](Deadline deadline) {
    return time_until(deadline) == Duration::zero();
  };
  while (true) {
    if (has_passed(next_ping_)) {
      socket.send(ping_());
      next_ping_ = deadline_after(interval_);
    }
    auto message = socket.receive(stop, std::min(next_ping_, socket.last_activity() + silence_));
    if (message || message.error() != WaitError::kTimedOut ||
        has_passed(socket.last_activity() + silence_)) {
      return message;
    }
  }
}

}  // namespace orvana
