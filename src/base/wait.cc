#include "base/wait.h"

#include <condition_variable>
#include <mutex>

namespace orvana {

std::string error_text(WaitError error) {
  switch (error) {
    case WaitError::kStopped:
      return "操作已取消";
    case WaitError::kTimedOut:
      return "操作超时";
    case WaitError::kClosed:
      return "对方已关闭";
  }
  std::unreachable();
}

WaitResult<> sleep_for(Duration duration, std::stop_token stop) {
  std::mutex mutex;
  std::unique_lock lock(mutex);
  std::condition_variable_any().wait_until(lock, stop, deadline_after(duration),
                                           [] { return false; });
  if (stop.stop_requested()) return std::unexpected(WaitError::kStopped);
  return {};
}

}  // namespace orvana
