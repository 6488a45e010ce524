#pragma once

#include <deque>
#include <memory>
#include <string>

#include "remote_app_server/codex_process.h"

namespace orvana {

struct RpcError {
  // After anything but a refusal, nobody knows what the child is doing.
  enum class Kind { kRefused, kUnanswered };

  Kind kind;
  std::string message;
};

inline std::string error_text(RpcError error) {
  return std::move(error.message);
}

// One `codex app-server` and the JSON-RPC over its standard streams, for one thread at a time. It
// is read only while somebody waits for it, and its own requests are answered along the way.
class RunningServer {
 public:
  static Result<std::unique_ptr<RunningServer>> spawn_and_init_server(
      const CodexLaunch& launch, const std::string& app_version, std::stop_token stop,
      Duration timeout);
  RunningServer(CodexLaunch launch, std::unique_ptr<CodexProcess> process)
      : launch_(std::move(launch)), process_(std::move(process)) {}

  bool can_serve(const CodexLaunch& launch, Duration longest_idle);

  // Notifications that come before the response are kept, and earlier ones forgotten.
  Result<Json, RpcError> call_rpc(std::string_view method, Json params, std::stop_token stop,
                                  Duration timeout);
  // The response is skipped when it comes.
  WaitResult<> send_request(std::string_view method, Json params, std::stop_token stop,
                            Deadline deadline);
  WaitResult<Json> next_notification(std::stop_token stop, Deadline deadline);

  // For a child whose output has ended.
  std::string exit_message();

 private:
  WaitResult<> send_json(Json message, std::stop_token stop, Deadline deadline);
  // A notification or a response.
  WaitResult<Json> next_message(std::stop_token stop, Deadline deadline);
  WaitResult<Json> next_response(uint64_t id, std::stop_token stop, Deadline deadline);

  const CodexLaunch launch_;
  const std::unique_ptr<CodexProcess> process_;
  std::deque<Json> notifications_;
  std::chrono::steady_clock::time_point last_used_;
  uint64_t last_id_ = 0;
};

}  // namespace orvana
