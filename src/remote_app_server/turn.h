#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/file_system.h"
#include "os/mount_namespace.h"
#include "remote_types/settings.h"

// What a Codex turn takes and gives, whichever way it is run.

namespace orvana {

struct TurnRequest {
  Path cli_path;
  // Already prepared for the relay and the model.
  Path codex_home;
  Path cwd;
  std::string prompt;
  // The thread to go on with. Blank counts as absent, here and for the model.
  std::optional<std::string> thread_id;
  std::optional<std::string> model;
  std::optional<std::string> effort;
  RemoteSandboxMode sandbox_mode = RemoteSandboxMode::kWorkspaceWrite;
  bool direct_connection = false;
  // Where the CLI runs when it must not see all of the file system. A child that is kept between
  // turns is replaced once this changes.
  std::optional<MountNamespace> isolation;
};

struct AppServerTurnOutput {
  std::string text;
  // Absent when the turn ended before it had a thread.
  std::optional<std::string> thread_id;
  // As Codex reported them, each once. They may be relative, and may lie anywhere.
  std::vector<std::string> changed_files;
};

// A stop is no failure.
inline AppServerTurnOutput stopped_turn(std::optional<std::string> thread_id) {
  return {.text = "任务已按你的指令中断。", .thread_id = std::move(thread_id)};
}

// For a failed turn of which Codex says nothing more.
inline constexpr std::string_view kUnexplainedTurnFailure = "Codex 执行失败";

struct TurnFailure {
  std::string message;
  // The CLI could not be started, so whoever remembers its path should look again.
  bool forget_cli_path = false;
};

inline std::string error_text(TurnFailure failure) {
  return std::move(failure.message);
}

using TurnResult = Result<AppServerTurnOutput, TurnFailure>;

struct TurnTimeouts {
  Duration initialize = std::chrono::seconds(6);
  Duration thread = std::chrono::seconds(12);
  Duration turn_start = std::chrono::seconds(15);
  Duration turn = std::chrono::minutes(5);
  // For an interrupted turn to end by itself, before its process is killed.
  Duration interrupt = std::chrono::seconds(3);
  // The same while a command runs, which an interrupt does not end: just enough for Codex to note
  // in the thread that the turn was called off.
  Duration interrupt_command = std::chrono::milliseconds(250);
  // A child that was left alone for longer is not used again.
  Duration idle = std::chrono::minutes(30);
};

}  // namespace orvana
