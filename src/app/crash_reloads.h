#pragma once

#include <chrono>
#include <deque>

namespace orvana {

// How often a page whose process has crashed is loaded again by itself: at once, but at most
// three times a minute. A page whose process crashes every time would otherwise have process after
// process started without end; past the limit the window stays blank until a later crash, or the
// menu, loads it again.
class CrashReloads {
 public:
  using Time = std::chrono::steady_clock::time_point;

  // Whether a crash at this time is to be answered by a reload, which is then counted.
  bool reload_at(Time crash);

 private:
  std::deque<Time> reloads_;
};

}  // namespace orvana
