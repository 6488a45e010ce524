#pragma once

#include <functional>

#include "net/web_socket.h"

namespace orvana {

// Receives from a connection, sends it a ping at intervals, and notices when it has gone silent.
class Heartbeat {
 public:
  using Ping = std::function<WebSocketMessage()>;

  // The first ping goes at once. Two intervals and `grace` without a sign of life are silence.
  Heartbeat(Duration interval, Duration grace, Ping ping)
      : Heartbeat(Duration::zero(), interval, 2 * interval + grace, std::move(ping)) {}
  Heartbeat(Duration first, Duration interval, Duration silence, Ping ping)
      : interval_(interval),
        silence_(silence),
        ping_(std::move(ping)),
        next_ping_(deadline_after(first)) {}

  // Silence is `WaitError::kTimedOut`.
  WaitResult<WebSocketMessage> receive(WebSocket& socket, std::stop_token stop);

 private:
  Duration interval_;
  Duration silence_;
  Ping ping_;
  Deadline next_ping_;
};

}  // namespace orvana
