#include "os/pipe.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <poll.h>

namespace orvana {
namespace {

// Waits until `events` can be done on the descriptor without blocking.
WaitResult<> wait_for(const Descriptor& descriptor, short events, std::stop_token stop,
                      Deadline deadline) {
  if (stop.stop_requested()) return std::unexpected(WaitError::kStopped);
  if (!descriptor) return std::unexpected(WaitError::kClosed);

  // Closing this pipe is what wakes the wait when a stop is requested.
  Pipe wake = Pipe::create().value_or(Pipe());
  const std::stop_callback on_stop(stop, [&] { wake.write_end = Descriptor(); });
  // A process that is out of descriptors looks for the stop at intervals instead.
  const Duration::rep longest_poll = wake.read_end ? INT_MAX : 50;

  pollfd watched[] = {{descriptor.get(), events, 0}, {wake.read_end.get(), POLLIN, 0}};
  while (const auto remaining = time_until(deadline).count()) {
    ::poll(watched, 2, static_cast<int>(std::min(remaining, longest_poll)));
    if (stop.stop_requested()) return std::unexpected(WaitError::kStopped);
    if (watched[0].revents != 0) return {};
  }
  return std::unexpected(WaitError::kTimedOut);
}

bool can_retry() {
  return errno == EINTR || errno == EAGAIN;
}

}  // namespace

IoResult<Pipe> Pipe::create() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return last_system_error();
  return Pipe{Descriptor(ends[0]), Descriptor(ends[1])};
}

// Makes sure that the buffer holds something that has not been consumed.
WaitResult<> PipeReader::fill(std::stop_token stop, Deadline deadline) {
  while (consumed_ == buffer_.size()) {
    TRY(wait_for(pipe_, POLLIN, stop, deadline));
    char bytes[64 * 1024];
    const ssize_t count = ::read(pipe_.get(), bytes, sizeof bytes);
    if (count < 0 && can_retry()) continue;
    if (count <= 0) return std::unexpected(WaitError::kClosed);
    buffer_.assign(bytes, count);
    consumed_ = 0;
  }
  return {};
}

WaitResult<std::string> PipeReader::read_some(std::stop_token stop, Deadline deadline) {
  if (!line_.empty()) return std::exchange(line_, "");
  TRY(fill(stop, deadline));
  return buffer_.substr(std::exchange(consumed_, buffer_.size()));
}

WaitResult<std::string> PipeReader::read_line(size_t limit, std::stop_token stop,
                                              Deadline deadline) {
  while (true) {
    if (const auto filled = fill(stop, deadline); !filled) {
      if (filled.error() == WaitError::kClosed && !line_.empty()) break;
      return std::unexpected(filled.error());
    }
    const size_t end = std::min(buffer_.find('\n', consumed_), buffer_.size());
    const size_t room = limit - std::min(limit, line_.size());
    line_.append(buffer_, consumed_, std::min(end - consumed_, room));
    consumed_ = std::min(end + 1, buffer_.size());
    if (end < buffer_.size()) break;
  }
  return std::exchange(line_, "");
}

PipeWriter::PipeWriter(Descriptor pipe) : pipe_(std::move(pipe)) {
  ::fcntl(pipe_.get(), F_SETFL, O_NONBLOCK);
}

WaitResult<> PipeWriter::write(std::string_view bytes, std::stop_token stop, Deadline deadline) {
  while (!bytes.empty()) {
    TRY(wait_for(pipe_, POLLOUT, stop, deadline));
    const ssize_t count = ::write(pipe_.get(), bytes.data(), bytes.size());
    if (count < 0 && !can_retry()) return std::unexpected(WaitError::kClosed);
    if (count > 0) bytes.remove_prefix(count);
  }
  return {};
}

}  // namespace orvana
