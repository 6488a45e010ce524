#pragma once

#include <atomic>
#include <optional>
#include <stop_token>
#include <string>

#include "remote_app_server/running_server.h"
#include "remote_app_server/turn.h"
#include "remote_app_server/turn_state.h"
#include "remote_types/messages.h"

namespace orvana {

struct AppServerError {
  // With `kUnavailable` the turn was not submitted and no child is left, so it may be run another
  // way.
  enum class Kind { kUnavailable, kTurnFailed };

  Kind kind;
  std::string message;
};

// Keeps one `app-server` child between turns, which spares each message a start and a handshake.
// One turn at a time; only `is_warm` is for any thread.
class WarmAppServerPool {
 public:
  // After a stop of `shutdown`, a turn that is stopped gets no time to end by itself.
  WarmAppServerPool(std::string version, TurnTimeouts timeouts, std::stop_token shutdown,
                    const SecretFilter& secrets);

  // The child is replaced when it was started for another `pool_key`, CLI, home, proxy setting,
  // sandbox mode or namespace. A turn that is stopped or overdue has ended on return, with its
  // commands.
  Result<AppServerTurnOutput, AppServerError> execute_turn(const TurnRequest& request,
                                                           const std::string& pool_key,
                                                           const ProgressSink& progress,
                                                           std::stop_token stop);

  bool is_warm() const { return warm_; }

 private:
  struct ReuseKey {
    Path cli_path;
    Path codex_home;
    std::string pool_key;
    bool direct_connection = false;
    RemoteSandboxMode sandbox_mode = {};
    std::optional<MountNamespace> isolation;

    bool operator==(const ReuseKey&) const = default;
  };

  Result<> ensure_server(const TurnRequest& request, const std::string& pool_key,
                         std::stop_token stop);
  Result<> spawn_and_init_server(const TurnRequest& request, std::stop_token stop);
  void kill_server();

  // Goes on with the request's thread, else with a new one.
  Result<std::string> open_thread(const TurnRequest& request, std::stop_token stop);
  Result<std::string> start_new_thread(const TurnRequest& request, std::stop_token stop);
  Result<AppServerTurnOutput> run_turn(const TurnRequest& request, const std::string& thread_id,
                                       const ProgressSink& progress, std::stop_token stop);
  // Whether the turn came to rest in time, leaving nothing at work.
  bool interrupt(ActiveTurnState& turn);

  const std::string version_;
  const TurnTimeouts timeouts_;
  const std::stop_token shutdown_;
  const SecretFilter& secrets_;
  std::optional<RunningServer> server_;
  ReuseKey started_for_;
  std::atomic<bool> warm_ = false;
};

}  // namespace orvana
