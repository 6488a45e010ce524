#include "remote_bridge/turn_queue.h"

#include <algorithm>
#include <vector>

namespace orvana {

TurnQueue::Place::Place(TurnQueue& queue, std::string key) : queue_(queue) {
  const std::scoped_lock lock(queue_.mutex_);
  entry_ = queue_.entries_.insert(queue_.entries_.end(), {std::move(key), nullptr});
}

TurnQueue::Place::~Place() {
  std::function<void()> next_ready;
  {
    const std::scoped_lock lock(queue_.mutex_);
    if (queue_.is_first(entry_)) {
      const auto next = std::find_if(std::next(entry_), queue_.entries_.end(),
                                     [&](const Entry& entry) { return entry.key == entry_->key; });
      if (next != queue_.entries_.end()) next_ready = std::exchange(next->ready, nullptr);
    }
    queue_.entries_.erase(entry_);
    queue_.place_left_.notify_all();
  }
  if (next_ready) next_ready();
}

bool TurnQueue::Place::is_first() const {
  const std::scoped_lock lock(queue_.mutex_);
  return queue_.is_first(entry_);
}

WaitResult<> TurnQueue::Place::wait(std::stop_token stop) const {
  std::unique_lock lock(queue_.mutex_);
  queue_.place_left_.wait(lock, stop, [&] { return queue_.is_first(entry_); });
  if (stop.stop_requested()) return std::unexpected(WaitError::kStopped);
  return {};
}

void TurnQueue::Place::when_first(std::function<void()> ready) {
  {
    const std::scoped_lock lock(queue_.mutex_);
    if (!queue_.is_first(entry_) && !entry_->is_hurried) {
      entry_->ready = std::move(ready);
      return;
    }
  }
  ready();
}

void TurnQueue::Place::hurry() {
  std::function<void()> ready;
  {
    const std::scoped_lock lock(queue_.mutex_);
    entry_->is_hurried = true;
    ready = std::exchange(entry_->ready, nullptr);
  }
  if (ready) ready();
}

void TurnQueue::drop_waiting() {
  // The actions own places of this queue, which they give up after the lock is.
  std::vector<std::function<void()>> dropped;
  const std::scoped_lock lock(mutex_);
  for (Entry& entry : entries_) {
    if (entry.ready) dropped.push_back(std::exchange(entry.ready, nullptr));
  }
}

bool TurnQueue::is_first(std::list<Entry>::iterator entry) const {
  return std::ranges::find(entries_, entry->key, &Entry::key) == entry;
}

}  // namespace orvana
