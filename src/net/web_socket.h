#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "base/wait.h"
#include "net/http.h"

namespace orvana {

struct WebSocketMessage {
  enum class Kind { kText, kBinary };

  Kind kind;
  std::string bytes;
};

// A client's connection, always made without a proxy. One thread owns it, and nothing moves on the
// wire except while that thread is in one of its waits; pings are answered then too. A message of
// more than 16 MiB, or one that cannot be written in 15 seconds, ends the connection.
class WebSocket {
 public:
  // Of `network` only the authorities count. The certificate and its host name are verified.
  static HttpResult<std::shared_ptr<WebSocket>> connect(const Url& url,
                                                        const NetworkSettings& network,
                                                        std::stop_token stop, Deadline deadline);
  virtual ~WebSocket() = default;

  // From any thread. It only queues the message, which is dropped when the connection has ended.
  virtual void send(WebSocketMessage message) = 0;

  // `WaitError::kClosed` is the end of the connection. After another error it can be called again.
  virtual WaitResult<WebSocketMessage> receive(std::stop_token stop, Deadline deadline) = 0;
  // Waits until what was queued has been written.
  virtual WaitResult<> flush(std::stop_token stop, Deadline deadline) = 0;
  // The first tells the peer, if that takes no more than a moment.
  virtual void close() = 0;
  virtual void abandon() = 0;

  // When the last message, ping or pong came.
  virtual Instant last_activity() const = 0;
  // 0 unless the peer closed with one.
  virtual int close_code() const = 0;
  virtual bool write_failed() const = 0;
};

}  // namespace orvana
