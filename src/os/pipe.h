#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "base/descriptor.h"
#include "base/file_system.h"
#include "base/wait.h"

namespace orvana {

// Both ends close when a program is executed.
struct Pipe {
  static IoResult<Pipe> create();

  Descriptor read_end;
  Descriptor write_end;
};

// Reads from a pipe, on one thread at a time. The end of the input is `WaitError::kClosed`. Once
// the deadline has passed nothing more is taken from the pipe, so a flood cannot outlast it.
class PipeReader {
 public:
  PipeReader() = default;
  explicit PipeReader(Descriptor pipe) : pipe_(std::move(pipe)) {}

  // Whatever has arrived, at least one byte.
  WaitResult<std::string> read_some(std::stop_token stop, Deadline deadline);
  // The next line without its line feed; the last one needs none. What a line holds beyond `limit`
  // bytes is dropped. After a time-out or a stop, the next call goes on where this one was.
  WaitResult<std::string> read_line(size_t limit, std::stop_token stop, Deadline deadline);

 private:
  WaitResult<> fill(std::stop_token stop, Deadline deadline);

  Descriptor pipe_;
  std::string buffer_;
  size_t consumed_ = 0;
  std::string line_;
};

// Writes to a pipe, on one thread at a time. A reader that has gone is `WaitError::kClosed`.
class PipeWriter {
 public:
  PipeWriter() = default;
  explicit PipeWriter(Descriptor pipe);

  WaitResult<> write(std::string_view bytes, std::stop_token stop, Deadline deadline);
  void close() { pipe_ = Descriptor(); }

 private:
  Descriptor pipe_;
};

}  // namespace orvana
