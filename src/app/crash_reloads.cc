#include "app/crash_reloads.h"

namespace orvana {
namespace {

constexpr size_t kMostReloads = 3;
constexpr std::chrono::minutes kSpan{1};

}  // namespace

// Keeps the times of granted reloads, oldest first, and drops those a minute old or more. After
// reloads at 0, 10 and 20 s, a crash at 30 s is refused and one at 60 s granted. Refused crashes
// are not recorded, so they do not prolong the wait.
bool CrashReloads::reload_at(Instant crash) {
  while (!reloads_.empty() && crash - reloads_.front() >= kSpan) reloads_.pop_front();
  if (reloads_.size() >= kMostReloads) return false;
  reloads_.push_back(crash);
  return true;
}

AfterCrash CrashReloads::after_crash(Instant crash, bool notice_crashed) {
  if (reload_at(crash)) return AfterCrash::kReload;
  return notice_crashed ? AfterCrash::kNothing : AfterCrash::kStoppedPage;
}

}  // namespace orvana
