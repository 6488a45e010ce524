/*
 * Reads the wall clock for timestamps and the monotonic clock for waits.
 */
#include "base/clock.h"

#include <algorithm>

#include <fmt/format.h>

namespace orvana {

UnixSeconds unix_timestamp_secs() {
  const auto elapsed = std::chrono::system_clock::now().time_since_epoch();
  return std::max<int64_t>(0, std::chrono::floor<std::chrono::seconds>(elapsed).count());
}

std::string format_time_of_day(UnixSeconds time) {
  return fmt::format("{:02}:{:02}:{:02}", time / 3600 % 24, time / 60 % 60, time % 60);
}

Deadline deadline_after(Duration duration) {
  const auto now = std::chrono::steady_clock::now();
  // Compares by subtraction, since adding a huge duration to `now` first would overflow.
  if (duration >= std::chrono::floor<Duration>(kNoDeadline - now)) return kNoDeadline;
  return now + std::max(duration, Duration::zero());
}

Duration time_until(Deadline deadline) {
  const auto now = std::chrono::steady_clock::now();
  // Rounding up turns 0.4 ms left into 1 ms, so a wait does not end just short of the deadline.
  return deadline <= now ? Duration::zero() : std::chrono::ceil<Duration>(deadline - now);
}

}  // namespace orvana
