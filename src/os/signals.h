#pragma once

#include <stop_token>

#include "base/wait.h"
#include "os/pipe.h"

namespace orvana {

// Makes a write to a closed pipe or socket fail instead of ending the process.
void ignore_broken_pipes();

// Turns the first SIGINT, SIGTERM or SIGHUP into a request that can be waited for, so that the
// application ends in order. The same signal again ends it at once. At most one exists at a time.
class QuitSignals {
 public:
  explicit QuitSignals(Pipe pipe);
  QuitSignals(const QuitSignals&) = delete;
  ~QuitSignals();

  WaitResult<> wait(std::stop_token stop);

 private:
  PipeReader received_;
  Descriptor write_end_;
};

}  // namespace orvana
