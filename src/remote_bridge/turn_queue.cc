#include "remote_bridge/turn_queue.h"

#include <algorithm>

namespace orvana {

TurnQueue::Place::Place(TurnQueue& queue, std::string key) : queue_(queue) {
  const std::scoped_lock lock(queue_.mutex_);
  entry_ = queue_.keys_.insert(queue_.keys_.end(), std::move(key));
}

TurnQueue::Place::~Place() {
  const std::scoped_lock lock(queue_.mutex_);
  queue_.keys_.erase(entry_);
  queue_.place_left_.notify_all();
}

bool TurnQueue::Place::is_first() const {
  const std::scoped_lock lock(queue_.mutex_);
  return std::ranges::find(queue_.keys_, *entry_) == entry_;
}

WaitResult<> TurnQueue::Place::wait(std::stop_token stop) const {
  std::unique_lock lock(queue_.mutex_);
  queue_.place_left_.wait(lock, stop,
                          [&] { return std::ranges::find(queue_.keys_, *entry_) == entry_; });
  if (stop.stop_requested()) return std::unexpected(WaitError::kStopped);
  return {};
}

}  // namespace orvana
