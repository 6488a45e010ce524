#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/clock.h"
#include "remote_types/messages.h"

namespace orvana {

// How `codex` is started. A warm child serves only turns that agree with it in all of this.
struct CodexLaunch {
  std::string cli_path;
  Path codex_home;
  // Stands for whatever else the child reads only once: the key, the catalog, the configuration.
  std::string pool_key;
  bool direct_connection = false;
  RemoteSandboxMode sandbox_mode = RemoteSandboxMode::kWorkspaceWrite;

  bool operator==(const CodexLaunch&) const = default;
};

struct CodexTurn {
  CodexLaunch launch;
  Path cwd;
  std::string prompt;
  // To be resumed. A blank one is none, and so is a blank model.
  std::string thread_id;
  std::string model;
  std::optional<std::string> effort;
  // May be empty.
  ProgressSink progress;
  // Ends the turn as interrupted. `exit` must stop it too, and leaves Codex no time to wind up.
  std::stop_token cancelled;
  std::stop_token exit;
};

struct AppServerTurnOutput {
  static AppServerTurnOutput interrupted(std::optional<std::string> thread_id) {
    return {.text = "任务已按你的指令中断。", .thread_id = std::move(thread_id)};
  }

  std::string text;
  std::optional<std::string> thread_id;
  // As Codex reported them, and so not yet checked.
  std::vector<std::string> changed_files;
};

struct TurnTimeouts {
  Duration initialize = std::chrono::seconds(6);
  Duration thread = std::chrono::seconds(12);
  Duration turn_start = std::chrono::seconds(15);
  Duration turn = std::chrono::minutes(5);
  Duration interrupt = std::chrono::seconds(3);
  // Of a warm child.
  Duration idle = std::chrono::minutes(30);
};

}  // namespace orvana
