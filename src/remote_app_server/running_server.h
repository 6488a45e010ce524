#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/queue.h"
#include "base/task_group.h"
#include "remote_app_server/codex_process.h"

namespace orvana {

struct RpcError {
  std::string message;
  // The child answered, and so is known not to act on the request.
  bool is_refusal = false;
};

inline std::string error_text(RpcError error) {
  return std::move(error.message);
}

// One `codex app-server` child, spoken to in JSON-RPC. One thread at a time may use it. Tasks of
// its own serve the pipes, also between turns, so that neither side ever blocks on a full one.
// Destruction kills the child with all that it started.
class RunningServer {
 public:
  struct Notification {
    std::string method;
    Json params;
  };

  // The sandbox mode decides how the child's own requests are answered.
  RunningServer(ProcessTree child, RemoteSandboxMode sandbox_mode);

  // The response's `result`.
  Result<Json, RpcError> call_rpc(std::string_view method, Json params, Duration timeout,
                                  std::stop_token stop);
  // Neither waits for the child. The first returns the request's id.
  uint64_t send_request(std::string_view method, Json params);
  void send_notification(std::string_view method, Json params);

  // Notifications are kept only from the one call to the other.
  void start_listening();
  void stop_listening() { is_listening_ = false; }
  // `kClosed` when the child has gone, and `exit_message` then says how.
  WaitResult<Notification> next_notification(std::stop_token stop, Deadline deadline);
  const std::string& exit_message() const { return exit_message_; }

  bool is_alive() const { return alive_; }
  // Whether a command of any turn runs, announced or not.
  bool runs_a_command() { return process_.tree().has_detached_process(); }
  // When it was last sent something.
  Instant last_used() const { return last_used_; }

 private:
  struct Outgoing {
    std::string line;
    std::optional<uint64_t> request_id;
  };
  struct Response {
    uint64_t id;
    Result<Json, RpcError> outcome;
  };

  void send_json(Json message, std::optional<uint64_t> request_id = std::nullopt);
  void write_messages(std::stop_token stop);
  void read_messages(std::stop_token stop);
  void dispatch_server_message(Json message);

  CodexProcess process_;
  const std::string_view decision_;
  uint64_t next_id_ = 1;
  Instant last_used_ = Instant::clock::now();
  std::atomic<bool> alive_ = true;
  std::atomic<bool> is_listening_ = false;
  // Written once, before the two incoming queues are closed.
  std::string exit_message_;
  Queue<Outgoing> outgoing_;
  Queue<Response> responses_;
  Queue<Notification> notifications_;
  TaskGroup tasks_;
};

}  // namespace orvana
