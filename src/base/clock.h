#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace orvana {

using UnixSeconds = uint64_t;

// The wall clock, or 0 when it reads before 1970.
UnixSeconds unix_timestamp_secs();

// What code that depends on the date is handed; `unix_timestamp_secs` in the application.
using Clock = std::function<UnixSeconds()>;

// "09:05:07", in UTC.
std::string format_time_of_day(UnixSeconds time);

// Waits and time-outs follow the monotonic clock. An `Instant` is a point on it that something
// happened at; a `Deadline` is one that a wait must not pass.
using Duration = std::chrono::milliseconds;
using Instant = std::chrono::steady_clock::time_point;
using Deadline = Instant;

inline constexpr Deadline kNoDeadline = Deadline::max();

// `kNoDeadline` when the clock does not reach that far: a peer may have named the duration.
Deadline deadline_after(Duration duration);

// Rounded up, and never negative.
Duration time_until(Deadline deadline);

}  // namespace orvana
