#pragma once

#include <optional>
#include <stop_token>

#include "base/clock.h"
#include "base/descriptor.h"
#include "base/file_system.h"

namespace orvana {

// An advisory lock on a file, shared by every process of the user that takes the same lock. It is
// held until it is destroyed or the process ends, however it ends, so that a kill never leaves it
// taken. It keeps out only those that take it; within one process, take it under a mutex of its
// own, since two descriptors of one process exclude each other as two processes do.
class FileLock {
 public:
  // Creates the file when it is missing, and waits for it until `deadline`. Nothing when another
  // holds it still then, or a stop came first.
  static IoResult<std::optional<FileLock>> acquire(const Path& path, Deadline deadline,
                                                   std::stop_token stop = {});

 private:
  explicit FileLock(Descriptor file) : file_(std::move(file)) {}

  Descriptor file_;
};

}  // namespace orvana
