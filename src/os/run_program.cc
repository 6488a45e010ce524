#include "os/run_program.h"

#include "base/task_group.h"

namespace orvana {
namespace {

constexpr size_t kOutputLimit = 1 << 20;

void collect(PipeReader& pipe, std::string& bytes, std::stop_token stop, Deadline deadline) {
  while (const auto piece = pipe.read_some(stop, deadline)) {
    bytes.append(*piece, 0, kOutputLimit - bytes.size());
  }
}

}  // namespace

IoResult<ProgramOutput> run_program(ProcessOptions options, std::stop_token stop,
                                    Deadline deadline) {
  options.input = Stream::kNull;
  options.output = options.errors = Stream::kPipe;
  ChildProcess child = TRY(ChildProcess::spawn(options));

  ProgramOutput result;
  TaskGroup readers(stop);
  readers.spawn(
      [&](std::stop_token end) { collect(child.output(), result.output, end, deadline); });
  readers.spawn(
      [&](std::stop_token end) { collect(child.errors(), result.errors, end, deadline); });
  const auto status = child.wait(stop, deadline);
  // A process that it left behind would hold the pipes open.
  child.kill();
  readers.wait();
  if (!status) {
    return std::unexpected(std::make_error_code(status.error() == WaitError::kTimedOut
                                                    ? std::errc::timed_out
                                                    : std::errc::operation_canceled));
  }
  result.status = *status;
  return result;
}

}  // namespace orvana
