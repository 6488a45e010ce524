#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "base/wait.h"
#include "remote_app_server/turn.h"

namespace orvana {

class ActiveTurnState;
class RunningServer;

struct AppServerError {
  // `kUnavailable`: nothing was submitted and the child is gone, so the turn may run another way.
  enum class Kind { kUnavailable, kTurnFailed };

  Kind kind;
  std::string message;
};

inline std::string error_text(AppServerError error) {
  return std::move(error.message);
}

// Keeps one `codex app-server` running between turns. The caller runs one turn at a time.
class WarmAppServerPool {
 public:
  explicit WarmAppServerPool(std::string app_version, TurnTimeouts timeouts = {});
  ~WarmAppServerPool();

  // A turn that is cancelled, at whatever point, is a success that says so. When it returns after
  // that or a time-out, nothing of the turn is running any more.
  Result<AppServerTurnOutput, AppServerError> execute_turn(const CodexTurn& turn);

  // From any thread.
  bool is_warm() const { return warm_; }

 private:
  // Gives the id of the thread.
  Result<std::string> prepare_thread(const CodexTurn& turn);
  Result<AppServerTurnOutput> run_turn(const CodexTurn& turn, const std::string& thread_id);
  WaitResult<> follow(ActiveTurnState& state, std::stop_token stop, Deadline deadline);
  // Fails when the child has to be killed for the turn to end.
  WaitResult<> interrupt(ActiveTurnState& state, const std::string& thread_id,
                         std::stop_token exit);
  void drop_server();

  const std::string app_version_;
  const TurnTimeouts timeouts_;
  std::unique_ptr<RunningServer> server_;
  std::atomic<bool> warm_ = false;
};

}  // namespace orvana
