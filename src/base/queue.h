#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>

#include "base/wait.h"

namespace orvana {

// An unbounded first-in, first-out queue between threads.
template <typename T>
class Queue {
 public:
  // False, and the item is dropped, once the queue is closed.
  bool push(T item) {
    std::scoped_lock lock(mutex_);
    if (closed_) return false;
    items_.push_back(std::move(item));
    // A single waiter might be leaving for its stop, and would pass the news to nobody.
    changed_.notify_all();
    return true;
  }

  // Refuses further items. Those already queued can still be taken.
  void close() {
    std::scoped_lock lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

  // A requested stop wins over a waiting item.
  WaitResult<T> pop(std::stop_token stop, Deadline deadline) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, stop, deadline, [&] { return closed_ || !items_.empty(); });
    if (stop.stop_requested()) return std::unexpected(WaitError::kStopped);
    if (items_.empty()) return std::unexpected(closed_ ? WaitError::kClosed : WaitError::kTimedOut);
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace orvana
