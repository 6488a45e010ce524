#include "remote_app_server/codex_process.h"

#include "base/text.h"
#include "codex_config/environment.h"

namespace orvana {
namespace {

// The answer to a resume holds the thread's whole history in one line.
constexpr size_t kMaxMessageBytes = 256 << 20;
constexpr size_t kMaxErrorLineBytes = 2048;
constexpr Duration kLastWordsTimeout{500};

}  // namespace

IoResult<ProcessTree> spawn_codex(const TurnRequest& request, std::vector<std::string> arguments,
                                  std::optional<Path> directory) {
  EnvironmentChanges environment = codex_environment(request.codex_home, request.direct_connection);
  // Codex would prefer them to the home's key and server, and so send a personal key to the relay;
  // and whatever the phone has it run could read them.
  remove_api_variables(environment);
  ProcessOptions options{.program = request.cli_path,
                         .arguments = std::move(arguments),
                         .directory = std::move(directory),
                         .environment = std::move(environment),
                         .input = Stream::kPipe,
                         .output = Stream::kPipe,
                         .errors = Stream::kPipe};
  if (request.isolation) options = request.isolation->wrap(std::move(options));
  return ProcessTree::spawn(std::move(options));
}

CodexProcess::CodexProcess(ProcessTree tree) : tree_(std::move(tree)) {
  tasks_.spawn([this](std::stop_token stop) { read_errors(stop); });
}

WaitResult<Json> CodexProcess::read_message(std::stop_token stop) {
  while (!stop.stop_requested()) {
    const std::string line = TRY(child().output().read_line(kMaxMessageBytes, stop, kNoDeadline));
    auto message = parse_json(trim(line));
    if (message && message->is_object()) return std::move(message).take();
  }
  return std::unexpected(WaitError::kStopped);
}

std::optional<std::string> CodexProcess::last_stderr_hint() {
  std::unique_lock lock(mutex_);
  errors_changed_.wait_for(lock, kLastWordsTimeout, [&] { return errors_ended_; });
  return last_stderr_hint_;
}

void CodexProcess::read_errors(std::stop_token stop) {
  // What lies past the limit tells whether the cut splits a token.
  while (const auto line = child().errors().read_line(kMaxErrorLineBytes + kLongestToken + 1, stop,
                                                      kNoDeadline)) {
    const std::string_view kept =
        std::string_view(*line).substr(0, cut_point(*line, kMaxErrorLineBytes));
    if (is_blank(kept)) continue;
    std::scoped_lock lock(mutex_);
    last_stderr_hint_ = to_valid_utf8(trim(kept));
  }
  std::scoped_lock lock(mutex_);
  errors_ended_ = true;
  errors_changed_.notify_all();
}

}  // namespace orvana
