#pragma once

#include <stop_token>
#include <string>

#include "os/child_process.h"

namespace orvana {

struct ProgramOutput {
  ExitStatus status;
  // The first MiB of each stream, as bytes.
  std::string output;
  std::string errors;
};

// Runs a program without input to its end. Whatever it started ends with it, also when the wait is
// cut short, which is `timed_out` or `operation_canceled`.
IoResult<ProgramOutput> run_program(ProcessOptions options, std::stop_token stop,
                                    Deadline deadline);

}  // namespace orvana
