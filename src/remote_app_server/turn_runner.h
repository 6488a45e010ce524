#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "codex_config/context.h"
#include "model_capabilities/policy.h"
#include "remote_app_server/turn.h"
#include "remote_types/messages.h"

namespace orvana {

class WarmAppServerPool;

struct CodexTurnRequest {
  TurnRequest turn;
  ModelRecords capabilities;
  // Gets the key that the turn is about to use, and may refuse it. Never empty.
  std::function<Result<>(const std::string& key)> check_credential;
};

// Runs Codex turns on one warm `codex app-server` child, or as a `codex exec` of their own when no
// such child can be had. Destruction, which must wait until no turn runs, leaves no process behind.
class CodexTurnRunner {
 public:
  // `version` is the application's, for the handshake.
  CodexTurnRunner(const CodexContext& context, std::string version, TurnTimeouts timeouts = {});
  ~CodexTurnRunner();

  // One turn at a time; `progress` is called on the calling thread. A stop ends the turn and every
  // command that it started, and is a success whose text says so.
  TurnResult execute_codex_turn(const CodexTurnRequest& request, const ProgressSink& progress,
                                std::stop_token stop);

  // Any thread may call these two, and neither blocks.
  bool is_warm() const;
  // Stops the running turn without giving it time to end by itself, and every later one.
  void shut_down();

 private:
  const CodexContext& context_;
  std::stop_source shutdown_;
  std::unique_ptr<WarmAppServerPool> app_server_pool_;
};

}  // namespace orvana
