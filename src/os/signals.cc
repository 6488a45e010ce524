#include "os/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

namespace orvana {
namespace {

// A signal handler can reach nothing but globals.
std::atomic<int> signal_pipe = -1;

void on_signal(int) {
  const int saved = errno;
  [[maybe_unused]] const ssize_t written = ::write(signal_pipe, "", 1);
  errno = saved;
}

void handle_quit_signals(void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int number : {SIGINT, SIGTERM}) ::sigaction(number, &action, nullptr);

  // Whoever started the application with nohup wants it to outlive the terminal.
  struct sigaction hangup{};
  ::sigaction(SIGHUP, nullptr, &hangup);
  if (hangup.sa_handler != SIG_IGN) ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

void ignore_broken_pipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

QuitSignals::QuitSignals(Pipe pipe)
    : received_(std::move(pipe.read_end)), write_end_(std::move(pipe.write_end)) {
  signal_pipe = write_end_.get();
  handle_quit_signals(on_signal);
}

QuitSignals::~QuitSignals() {
  handle_quit_signals(SIG_DFL);
  signal_pipe = -1;
}

WaitResult<> QuitSignals::wait(std::stop_token stop) {
  TRY(received_.read_some(std::move(stop), kNoDeadline));
  return {};
}

}  // namespace orvana
