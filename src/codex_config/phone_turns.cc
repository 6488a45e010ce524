#include "codex_config/phone_turns.h"

#include <algorithm>

namespace orvana {

PhoneTurns::Running::Running(PhoneTurns& turns, Path home, std::function<void()> end)
    : turns_(turns) {
  const std::scoped_lock lock(turns_.mutex_);
  turn_ = turns_.turns_.insert(turns_.turns_.end(), {std::move(home), std::move(end)});
}

PhoneTurns::Running::~Running() {
  {
    const std::scoped_lock lock(turns_.mutex_);
    turns_.turns_.erase(turn_);
  }
  turns_.gone_.notify_all();
}

bool PhoneTurns::Running::was_ended() const {
  const std::scoped_lock lock(turns_.mutex_);
  return turn_->ended;
}

bool PhoneTurns::end_turns_in(const std::function<bool(const Path&)>& is_home, Deadline deadline) {
  std::unique_lock lock(mutex_);
  for (Turn& turn : turns_) {
    if (turn.ended || !is_home(turn.home)) continue;
    turn.ended = true;
    turn.end();
  }
  const auto none_left = [&] {
    return std::ranges::none_of(turns_, [](const Turn& turn) { return turn.ended; });
  };
  if (deadline == kNoDeadline) {
    gone_.wait(lock, none_left);
    return true;
  }
  return gone_.wait_until(lock, deadline, none_left);
}

}  // namespace orvana
