/*
 * Takes the lock by trying `flock` at short intervals, without blocking in it, so that a deadline
 * or a stop can end the wait.
 */
#include "base/file_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>

#include "base/wait.h"

namespace orvana {
namespace {

constexpr Duration kRetryInterval{25};

}  // namespace

IoResult<std::optional<FileLock>> FileLock::acquire(const Path& path, Deadline deadline,
                                                    std::stop_token stop) {
  Descriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file) return last_system_error();
  while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return last_system_error();
    // Checked after an attempt, so a deadline already past still allows one try.
    if (Instant::clock::now() >= deadline) return std::nullopt;
    if (!sleep_for(std::min(kRetryInterval, time_until(deadline)), stop)) return std::nullopt;
  }
  return FileLock(std::move(file));
}

}  // namespace orvana
