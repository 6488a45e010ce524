/*
 * Starts a node script with all three streams piped and blocks until its first output line is
 * parsed as the greeting. An object that exists therefore has a script that is ready.
 */
#include "support/stand_in.h"

#include "support/results.h"
#include "support/tests_dir.h"
#include "support/waiting.h"

namespace orvana {
namespace {

constexpr size_t kMaxLine = 64 * 1024;

ChildProcess start(const std::string& script, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), tests_dir() + "/standins/" + script);
  return must(ChildProcess::spawn({.program = "node",
                                   .arguments = std::move(arguments),
                                   .input = Stream::kPipe,
                                   .output = Stream::kPipe,
                                   .errors = Stream::kPipe}));
}

}  // namespace

StandIn::StandIn(const std::string& script, std::vector<std::string> arguments)
    : process_(start(script, std::move(arguments))) {
  // One deadline covers both the greeting and the error output, so a silent script cannot double
  // the wait.
  const Deadline deadline = patiently();
  const auto line = process_.output().read_line(kMaxLine, {}, deadline);
  // Without a line, the script's error output is gathered until it ends or the deadline passes,
  // and goes into the exception.
  if (!line) {
    std::string errors;
    while (const auto more = process_.errors().read_some({}, deadline)) errors += *more;
    throw std::runtime_error(fmt::format("{} did not start: {}", script, errors));
  }
  greeting_ = must(parse_json(*line));
}

}  // namespace orvana
