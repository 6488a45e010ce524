#include "remote_app_server/codex_process.h"

#include "base/text.h"
#include "codex_config/environment.h"

namespace orvana {
namespace {

// A resumed thread comes with its whole history on one line.
constexpr size_t kMaxLineBytes = 64 << 20;
constexpr size_t kMaxErrorLineBytes = 2048;
constexpr size_t kHintLength = 160;

}  // namespace

IoResult<std::unique_ptr<CodexProcess>> CodexProcess::spawn(const CodexLaunch& launch,
                                                            std::vector<std::string> arguments,
                                                            std::optional<Path> directory) {
  const ProcessOptions options{
      .program = launch.cli_path,
      .arguments = std::move(arguments),
      .directory = std::move(directory),
      .environment = codex_environment(launch.codex_home, launch.direct_connection),
      .input = Stream::kPipe,
      .output = Stream::kPipe,
      .errors = Stream::kPipe};
  return std::make_unique<CodexProcess>(TRY(ChildProcess::spawn(options)));
}

CodexProcess::CodexProcess(ChildProcess child) : child_(std::move(child)) {
  error_reader_.spawn([this](std::stop_token stop) {
    while (const auto line = child_.errors().read_line(kMaxErrorLineBytes, stop, kNoDeadline)) {
      if (is_blank(*line)) continue;
      *last_error_line_.must_lock() = to_valid_utf8(first_characters(trim(*line), kHintLength));
    }
    errors_ended_.close();
  });
}

WaitResult<Json> CodexProcess::next_object(std::stop_token stop, Deadline deadline) {
  while (true) {
    auto value = parse_json(TRY(child_.output().read_line(kMaxLineBytes, stop, deadline)));
    if (value && value->is_object()) return *std::move(value);
  }
}

std::optional<std::string> CodexProcess::last_stderr_hint() {
  child_.kill();
  // A process that has left the group can keep the stream open.
  errors_ended_.pop({}, deadline_after(std::chrono::milliseconds(500))).ignore();
  return *last_error_line_.must_lock();
}

}  // namespace orvana
