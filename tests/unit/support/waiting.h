#pragma once

#include <chrono>
#include <stop_token>
#include <thread>

#include "base/wait.h"

namespace orvana {

// For what has to happen: only a test that fails ever waits this long.
inline constexpr Duration kPatience = std::chrono::seconds(60);

inline Deadline patiently() {
  return deadline_after(kPatience);
}

// Whether the condition comes to hold.
bool eventually(auto condition) {
  for (const Deadline deadline = patiently(); !condition();) {
    if (time_until(deadline) == Duration::zero()) return false;
    std::this_thread::sleep_for(Duration(2));
  }
  return true;
}

// Stops a call that is made now and blocks.
class StopSoon {
 public:
  std::stop_token token() const { return source_.get_token(); }

 private:
  std::stop_source source_;
  std::jthread thread_{[this] {
    std::this_thread::sleep_for(Duration(50));
    source_.request_stop();
  }};
};

}  // namespace orvana
