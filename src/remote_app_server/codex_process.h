#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/task_group.h"
#include "os/process_tree.h"
#include "remote_app_server/turn.h"

namespace orvana {

// Starts the request's CLI on the request's home, in its namespace, with all three streams piped.
IoResult<ProcessTree> spawn_codex(const TurnRequest& request, std::vector<std::string> arguments,
                                  std::optional<Path> directory);

// A running `codex` that prints one JSON object a line. Destruction kills it together with its
// commands, each of which has a session of its own.
class CodexProcess {
 public:
  explicit CodexProcess(ProcessTree tree);

  ProcessTree& tree() { return tree_; }
  ChildProcess& child() { return tree_.root(); }

  // The next object on its output. Every other line is skipped.
  WaitResult<Json> read_message(std::stop_token stop);

  // The last line of its standard error that is not blank, trimmed. Meant for when its output has
  // ended: it waits a moment for the other stream to end too.
  std::optional<std::string> last_stderr_hint();

 private:
  void read_errors(std::stop_token stop);

  ProcessTree tree_;
  std::mutex mutex_;
  std::condition_variable errors_changed_;
  bool errors_ended_ = false;
  std::optional<std::string> last_stderr_hint_;
  TaskGroup tasks_;
};

}  // namespace orvana
