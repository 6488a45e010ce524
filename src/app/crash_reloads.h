#pragma once

#include <deque>

#include "base/clock.h"

namespace orvana {

// How often a page whose process has crashed is loaded again by itself: at once, but at most
// three times a minute. A page whose process crashes every time would otherwise have process after
// process started without end; past the limit the window stays blank until a later crash, or the
// menu, loads it again.
class CrashReloads {
 public:
  // Whether a crash at this time is to be answered by a reload, which is then counted.
  bool reload_at(Instant crash);

 private:
  std::deque<Instant> reloads_;
};

}  // namespace orvana
