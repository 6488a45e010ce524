#pragma once

#include <deque>
#include <string_view>

#include "base/clock.h"

namespace orvana {

// The local page's notice that the page has stopped, with a button that loads the page again.
inline constexpr std::string_view kStoppedPagePath = "/stopped.html";

// What the window shows once its page's process has crashed.
enum class AfterCrash {
  // The local page, loaded again.
  kReload,
  // The notice: the page would crash again as soon as it was loaded.
  kStoppedPage,
  // Nothing: the notice itself crashed, and showing it again would only crash again.
  kNothing,
};

// How often a page whose process has crashed is loaded again by itself: at once, but at most
// three times a minute. A page whose process crashes every time would otherwise have process after
// process started without end; past the limit the window shows the notice, until the user, a later
// crash or the menu loads the page again.
class CrashReloads {
 public:
  // Whether a crash at this time is to be answered by a reload, which is then counted.
  bool reload_at(Instant crash);
  // `notice_crashed`: the notice was what the crashed process showed.
  AfterCrash after_crash(Instant crash, bool notice_crashed);

 private:
  std::deque<Instant> reloads_;
};

}  // namespace orvana
