#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include <sys/types.h>

#include "codex_app/installation.h"
#include "config/persisted_config.h"
#include "model_capabilities/records.h"

// The steps of starting the Codex app, in their order.

namespace orvana {

// What the app is to run on.
struct LaunchProfile {
  Path home;
  // Absent in official mode.
  std::optional<std::string> relay_key;
  // Only ever in relay mode.
  bool direct_connection;
};

// Makes the home of the provider mode ready. In relay mode that means writing it afresh for the
// bound key and the chosen model, which must be one that Codex can work with.
Result<LaunchProfile> prepare_launch(CodexContext& context, const PersistedConfig& config,
                                     const ModelDirectory& directory);

Result<Path> launchable_executable(const CodexInstallationInfo& installation);

// A copy that is running would keep its old home and key. It is asked to quit, never killed, and
// has less than two seconds to do so. True when there was one, which has quit.
Result<bool> quit_running_app(const CodexContext& context, const Path& executable,
                              std::stop_token stop);

// The app outlives this process.
Result<pid_t> start_app(const Path& executable, const LaunchProfile& profile);

}  // namespace orvana
