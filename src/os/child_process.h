#pragma once

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <sys/types.h>

#include "base/file_system.h"
#include "base/wait.h"
#include "os/pipe.h"

namespace orvana {

enum class Stream { kNull, kPipe };

// No shell is involved: each argument reaches the program as it stands.
struct ProcessOptions {
  // A name without a slash is looked up in this process's PATH.
  Path program;
  std::vector<std::string> arguments;
  std::optional<Path> directory;
  // Laid over this process's environment. A variable without a value is removed.
  std::map<std::string, std::optional<std::string>> environment;
  Stream input = Stream::kNull;
  Stream output = Stream::kNull;
  Stream errors = Stream::kNull;
  // The child, and all that it starts, ends with the thread that starts it, even when this process
  // is killed, where the system gives this user namespaces: for a run that the thread waits for.
  // Elsewhere, and for a program that is searched for, the child runs as any other.
  bool ends_with_this_thread = false;
};

// Exactly one of the two is set.
struct ExitStatus {
  std::optional<int> code;
  std::optional<int> signal;

  bool is_success() const { return code == 0; }
};

// A child in a session and process group of its own, which inherits no descriptor but its three
// streams. Dropping it kills the whole group, so that nothing that it started stays behind.
// Different threads may use different streams, and `kill`, at the same time.
class ChildProcess {
 public:
  static IoResult<ChildProcess> spawn(const ProcessOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ~ChildProcess();

  pid_t id() const { return id_; }
  PipeWriter& input() { return input_; }
  PipeReader& output() { return output_; }
  PipeReader& errors() { return errors_; }

  // Waits for the child itself; others of its group may still run. May be called again.
  WaitResult<ExitStatus> wait(std::stop_token stop, Deadline deadline) const;
  void kill() const;
  // Lets the child and its group run on, even after this process has ended.
  void release() &&;

 private:
  ChildProcess() = default;

  pid_t id_ = 0;
  PipeWriter input_;
  PipeReader output_;
  PipeReader errors_;
};

}  // namespace orvana
