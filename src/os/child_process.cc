#include "os/child_process.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "os/environment.h"
#include "os/namespace_start.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

// What `posix_spawn` is to do in the child before it executes the program.
class SpawnPlan {
 public:
  SpawnPlan() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    // The child must not inherit this process's ignored SIGPIPE, nor a thread's blocked signals.
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes_, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes_, &signals);
    posix_spawnattr_setflags(&attributes_,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  SpawnPlan(const SpawnPlan&) = delete;
  ~SpawnPlan() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }

  // Connects one of the child's standard streams, and returns this process's end of it.
  IoResult<Descriptor> connect(int number, Stream stream) {
    if (stream == Stream::kNull) {
      posix_spawn_file_actions_addopen(&actions_, number, "/dev/null", O_RDWR, 0);
      return Descriptor();
    }
    auto [ours, theirs] = TRY(Pipe::create());
    if (number == STDIN_FILENO) std::swap(ours, theirs);
    posix_spawn_file_actions_adddup2(&actions_, theirs.get(), number);
    streams_.at(number) = theirs.get();
    child_ends_.push_back(std::move(theirs));
    return std::move(ours);
  }

  IoResult<pid_t> spawn(const std::optional<Path>& directory, char* const* arguments,
                        char* const* environment, bool ends_with_this_thread) {
    // Without a slash the program is searched for, which only the plain start does.
    if (ends_with_this_thread && std::string_view(arguments[0]).contains('/')) {
      const NamespaceStart start{.program = arguments[0],
                                 .arguments = arguments,
                                 .environment = environment,
                                 .directory = directory ? directory->c_str() : nullptr,
                                 .streams = streams_};
      if (const auto started = TRY(start_in_own_namespace(start))) return *started;
    }
    if (directory) posix_spawn_file_actions_addchdir_np(&actions_, directory->c_str());
    // Libraries open descriptors too, not all of them close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    pid_t id = 0;
    errno = posix_spawnp(&id, arguments[0], &actions_, &attributes_, arguments, environment);
    if (errno != 0) return last_system_error();
    return id;
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  std::vector<Descriptor> child_ends_;
  std::array<int, 3> streams_ = {-1, -1, -1};
};

std::vector<std::string> environment_for(const ProcessOptions& options) {
  std::vector<std::string> entries;
  for (std::string& entry : given_environment()) {
    const std::string name = entry.substr(0, entry.find('='));
    if (!options.environment.contains(name)) entries.push_back(std::move(entry));
  }
  for (const auto& [name, value] : options.environment) {
    if (value) entries.push_back(fmt::format("{}={}", name, *value));
  }
  return entries;
}

// A NUL would silently cut the text short.
IoResult<> refuse_nul(std::string_view text) {
  if (text.contains('\0')) return std::unexpected(make_error_code(std::errc::invalid_argument));
  return {};
}

IoResult<std::vector<char*>> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) {
    TRY(refuse_nul(text));
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

void reap(pid_t id) {
  while (::waitpid(id, nullptr, 0) < 0 && errno == EINTR) continue;
}

}  // namespace

IoResult<ChildProcess> ChildProcess::spawn(const ProcessOptions& options) {
  std::vector<std::string> arguments = options.arguments;
  arguments.insert(arguments.begin(), options.program);
  std::vector<std::string> environment = environment_for(options);
  const auto argument_pointers = TRY(pointers_to(arguments));
  const auto environment_pointers = TRY(pointers_to(environment));
  if (options.directory) TRY(refuse_nul(options.directory->native()));

  SpawnPlan plan;
  ChildProcess child;
  child.input_ = PipeWriter(TRY(plan.connect(STDIN_FILENO, options.input)));
  child.output_ = PipeReader(TRY(plan.connect(STDOUT_FILENO, options.output)));
  child.errors_ = PipeReader(TRY(plan.connect(STDERR_FILENO, options.errors)));
  child.id_ = TRY(plan.spawn(options.directory, argument_pointers.data(),
                             environment_pointers.data(), options.ends_with_this_thread));
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : id_(std::exchange(other.id_, 0)),
      input_(std::move(other.input_)),
      output_(std::move(other.output_)),
      errors_(std::move(other.errors_)) {}

ChildProcess::~ChildProcess() {
  if (id_ == 0) return;
  kill();
  reap(id_);
}

WaitResult<ExitStatus> ChildProcess::wait(std::stop_token stop, Deadline deadline) const {
  for (Duration pause = 1ms;; pause = std::min<Duration>(2 * pause, 16ms)) {
    // The child stays unreaped until it is dropped. That keeps its id, which is also its group's,
    // from being given to a stranger whom `kill` would then hit.
    siginfo_t info{};
    if (::waitid(P_PID, id_, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      return std::unexpected(WaitError::kClosed);
    }
    if (info.si_pid != 0) {
      return info.si_code == CLD_EXITED ? ExitStatus{.code = info.si_status}
                                        : ExitStatus{.signal = info.si_status};
    }
    const Duration remaining = time_until(deadline);
    if (remaining == 0ms) return std::unexpected(WaitError::kTimedOut);
    TRY(sleep_for(std::min(pause, remaining), stop));
  }
}

void ChildProcess::kill() const {
  if (id_ != 0) ::killpg(id_, SIGKILL);
}

void ChildProcess::release() && {
  // The one thread that nobody joins: it shares nothing, and only keeps a zombie from lingering.
  std::thread(reap, std::exchange(id_, 0)).detach();
}

}  // namespace orvana
