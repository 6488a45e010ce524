#pragma once

#include <algorithm>
#include <chrono>
#include <stop_token>

#include "base/wait.h"

namespace orvana {

// The pause before a loop tries again: it doubles each time, up to a limit.
class Backoff {
 public:
  explicit Backoff(Duration first = std::chrono::seconds(2),
                   Duration longest = std::chrono::seconds(30))
      : first_(first), longest_(longest), next_(first) {}

  WaitResult<> wait(std::stop_token stop) { return wait_instead(next_, stop); }
  // Waits another time than its own, and doubles all the same.
  WaitResult<> wait_instead(Duration pause, std::stop_token stop) {
    next_ = std::min(2 * next_, longest_);
    return sleep_for(pause, stop);
  }
  void reset() { next_ = first_; }

 private:
  Duration first_;
  Duration longest_;
  Duration next_;
};

}  // namespace orvana
