#include "net/least_rate.h"

#include <algorithm>

namespace orvana {

void LeastRateMeter::begin() {
  has_begun_ = true;
  waited_before_ = {};
  if (waiting_since_) waiting_since_ = now_();
  total_ = 0;
  fell_short_ = false;
  marks_ = {{Duration{}, 0}};
}

void LeastRateMeter::resume() {
  if (!waiting_since_) waiting_since_ = now_();
}

void LeastRateMeter::pause() {
  waited_before_ = waited();
  waiting_since_.reset();
}

Duration LeastRateMeter::waited() const {
  if (!waiting_since_) return waited_before_;
  return waited_before_ + std::chrono::floor<Duration>(now_() - *waiting_since_);
}

void LeastRateMeter::add(uint64_t bytes) {
  if (!has_begun_ || bytes == 0) return;
  // A window that ended short before these bytes stays short, however late it is judged.
  const auto shortfall = first_shortfall();
  fell_short_ = fell_short_ || (shortfall && waited() > *shortfall);
  total_ += bytes;
  const Duration now = waited();
  marks_.push_back({now, total_});
  // A mark is needed while a window that ends now or later may begin at or after it.
  if (now < least_.window) return;
  while (marks_.size() > 1 && marks_[1].waited <= now - least_.window) marks_.pop_front();
}

std::optional<Duration> LeastRateMeter::first_shortfall() const {
  if (!has_begun_ || least_.bytes == 0 || least_.window == Duration::max()) return std::nullopt;
  // Without more bytes, the window that ends at a mark's time plus the window holds what came
  // after that mark. The first that holds too little is the earliest failure.
  for (const Mark& mark : marks_) {
    if (total_ - mark.total < least_.bytes) return mark.waited + least_.window;
  }
  return std::nullopt;
}

bool LeastRateMeter::holds() const {
  const auto shortfall = first_shortfall();
  return !fell_short_ && (!shortfall || waited() < *shortfall);
}

Duration LeastRateMeter::time_to_judge() const {
  const auto shortfall = first_shortfall();
  if (fell_short_) return Duration::zero();
  if (!shortfall) return Duration::max();
  return std::max(Duration{}, *shortfall - waited());
}

}  // namespace orvana
