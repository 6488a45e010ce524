#include "os/namespace_start.h"

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/text.h"
#include "os/pipe.h"

namespace orvana {
namespace {

struct Handover {
  const NamespaceStart& start;
  // The child waits for a byte here before it runs the program: until then its user is unmapped.
  int go;
  int go_writer;
  // Where it writes the error that kept the program from running.
  int failure;
};

[[noreturn]] void fail_in_child(int failure) {
  const int error = errno;
  while (::write(failure, &error, sizeof error) < 0 && errno == EINTR) continue;
  ::_exit(127);
}

// Runs in the new process, a copy of this one of which only this thread goes on: it calls only what
// is safe after a fork.
int run_child(void* data) {
  const Handover& handover = *static_cast<const Handover*>(data);
  const NamespaceStart& start = handover.start;
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(handover.failure);
  ::close(handover.go_writer);
  char go = 0;
  while (::read(handover.go, &go, 1) < 0 && errno == EINTR) continue;
  if (go != 1) ::_exit(127);
  if (::setsid() < 0) fail_in_child(handover.failure);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  for (int number = 0; number < 3; ++number) {
    const int from = start.streams[number] >= 0 ? start.streams[number]
                                                : ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (from < 0 || ::dup2(from, number) < 0) fail_in_child(handover.failure);
  }
  // Libraries open descriptors too; the failure's pipe closes only when the program runs.
  ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  if (start.directory && ::chdir(start.directory) != 0) fail_in_child(handover.failure);
  ::execve(start.program, start.arguments, start.environment);
  fail_in_child(handover.failure);
}

bool write_whole(const std::string& path, std::string_view text) {
  const Descriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  return file && ::write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The child keeps its user and group inside, as it has no right to others.
bool map_identity(pid_t child) {
  const std::string base = fmt::format("/proc/{}/", child);
  return write_whole(base + "setgroups", "deny") &&
         write_whole(base + "uid_map", fmt::format("{0} {0} 1", ::geteuid())) &&
         write_whole(base + "gid_map", fmt::format("{0} {0} 1", ::getegid()));
}

void end(pid_t child) {
  ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) continue;
}

}  // namespace

IoResult<std::optional<pid_t>> start_in_own_namespace(const NamespaceStart& start) {
  auto go = TRY(Pipe::create());
  auto failure = TRY(Pipe::create());
  Handover handover{start, go.read_end.get(), go.write_end.get(), failure.write_end.get()};
  // The child's copy of it; it needs little.
  std::vector<char> stack(256 << 10);
  const pid_t child = ::clone(run_child, stack.data() + stack.size(),
                              CLONE_NEWUSER | CLONE_NEWPID | SIGCHLD, &handover);
  if (child < 0) {
    if (errno == EPERM || errno == EINVAL || errno == ENOSPC || errno == EUSERS ||
        errno == ENOSYS) {
      return std::nullopt;
    }
    return last_system_error();
  }
  go.read_end = Descriptor();
  failure.write_end = Descriptor();
  if (!map_identity(child)) {
    end(child);
    return std::nullopt;
  }
  const char yes = 1;
  if (::write(go.write_end.get(), &yes, 1) != 1) {
    auto error = last_system_error();
    end(child);
    return error;
  }
  int error = 0;
  ssize_t count = 0;
  while ((count = ::read(failure.read_end.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    continue;
  }
  if (count == 0) return child;
  end(child);
  return std::unexpected(std::error_code(error, std::generic_category()));
}

}  // namespace orvana
