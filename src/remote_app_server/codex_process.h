#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/guarded.h"
#include "base/json.h"
#include "base/queue.h"
#include "base/task_group.h"
#include "os/child_process.h"
#include "remote_app_server/turn.h"

namespace orvana {

// A `codex` that prints one JSON object on each line. Dropping it kills all that it started.
class CodexProcess {
 public:
  static IoResult<std::unique_ptr<CodexProcess>> spawn(const CodexLaunch& launch,
                                                       std::vector<std::string> arguments,
                                                       std::optional<Path> directory);
  explicit CodexProcess(ChildProcess child);

  ChildProcess& child() { return child_; }
  // Skips every line that is no JSON object.
  WaitResult<Json> next_object(std::stop_token stop, Deadline deadline);

  // Kills it, and gives the last thing that it said on its standard error.
  std::optional<std::string> last_stderr_hint();

 private:
  ChildProcess child_;
  Guarded<std::optional<std::string>> last_error_line_{"stderr tail poisoned"};
  // Closed at the end of the standard error.
  Queue<std::monostate> errors_ended_;
  TaskGroup error_reader_;
};

}  // namespace orvana
