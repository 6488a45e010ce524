#include "os/own_program.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include <poll.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/text.h"
#include "os/environment.h"

namespace orvana {
namespace {

// For exec: pointers into the texts, which must outlive them, and a null after the last.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// What the watcher is handed. It runs in a copy of this process of which only one thread goes on,
// and so calls only what is safe after a fork: everything is made before.
struct Watch {
  const char* fallback;
  char* const* arguments;
  char* const* environment;
  const char* up_mark;
  // Refers to this process, whatever program it becomes; readable once it has ended.
  int successor;
  int64_t patience_ns;
  // The watcher's own stack, as the process between it and this one uses the other.
  char* stack;
};

int64_t monotonic_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000 + now.tv_nsec;
}

bool has_ended(int process, int timeout_ms) {
  pollfd ended{.fd = process, .events = POLLIN, .revents = 0};
  return ::poll(&ended, 1, timeout_ms) > 0;
}

int watch_successor(void* data) {
  const Watch& watch = *static_cast<const Watch*>(data);
  // The old program's descriptors stay with it: some keep other processes waiting for their end.
  ::close_range(STDERR_FILENO + 1, watch.successor - 1, 0);
  ::close_range(watch.successor + 1, ~0U, 0);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) ::signal(number, SIG_DFL);

  const int64_t deadline = monotonic_ns() + watch.patience_ns;
  constexpr int kLookEveryMs = 50;
  while (::access(watch.up_mark, F_OK) != 0) {
    if (has_ended(watch.successor, kLookEveryMs)) {
      // It may have come up just before it ended.
      if (::access(watch.up_mark, F_OK) == 0) break;
      ::execve(watch.fallback, watch.arguments, watch.environment);
      ::_exit(127);
    }
    if (monotonic_ns() > deadline) {
      ::syscall(SYS_pidfd_send_signal, watch.successor, SIGKILL, nullptr, 0);
      while (!has_ended(watch.successor, -1)) continue;
      ::execve(watch.fallback, watch.arguments, watch.environment);
      ::_exit(127);
    }
  }
  ::_exit(0);
}

// Starts the watcher and ends, so that the watcher is nobody's child here and the successor never
// finds it among its own.
int start_watcher(void* data) {
  const Watch& watch = *static_cast<const Watch*>(data);
  const pid_t watcher = ::clone(watch_successor, watch.stack, SIGCHLD, data);
  ::_exit(watcher < 0 ? 127 : 0);
}

}  // namespace

IoResult<OwnProgram> OwnProgram::find(FileSystem& files) {
  OwnProgram program;
  program.executable = TRY(files.canonical("/proc/self/exe"));
  const std::string line = TRY(files.read("/proc/self/cmdline"));
  for (const std::string_view word : split(line, '\0')) program.arguments.emplace_back(word);
  // Every argument ends in a NUL, the last one too.
  program.arguments.pop_back();
  return program;
}

std::error_code OwnProgram::hand_over(const Path& successor, const Path& up_mark,
                                      std::chrono::seconds patience) const {
  std::vector<std::string> words = arguments;
  const std::vector<char*> pointers = pointers_to(words);
  std::vector<std::string> environment = given_environment();
  const std::vector<char*> entries = pointers_to(environment);

  std::fflush(nullptr);
  // Libraries open descriptors too, and the web view's processes end only when theirs close.
  ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  const int self = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
  if (self < 0) return last_system_error().error();
  std::vector<char> stacks(2 * (64 << 10));
  const Watch watch{.fallback = executable.c_str(),
                    .arguments = pointers.data(),
                    .environment = entries.data(),
                    .up_mark = up_mark.c_str(),
                    .successor = self,
                    .patience_ns = std::chrono::nanoseconds(patience).count(),
                    .stack = stacks.data() + stacks.size()};
  const pid_t starter = ::clone(start_watcher, stacks.data() + stacks.size() / 2, SIGCHLD,
                                const_cast<Watch*>(&watch));
  if (starter < 0) return last_system_error().error();
  while (::waitpid(starter, nullptr, 0) < 0 && errno == EINTR) continue;
  ::execve(successor.c_str(), pointers.data(), entries.data());
  return last_system_error().error();
}

}  // namespace orvana
