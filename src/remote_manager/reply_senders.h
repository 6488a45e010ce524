#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>

#include "base/task_group.h"

namespace orvana {

// A few threads that send the replies handed to them, first come first sent, so that a burst of
// replies costs no more threads or connections than that. A sender ends when nothing is left to
// send. Any thread may call.
class ReplySenders {
 public:
  // `stop` drops what still waits once it is requested.
  ReplySenders(size_t senders, std::stop_token stop = {});

  // Starts a sender in `tasks` if fewer than the limit run. Dropped when no sender runs and none
  // can be started.
  void send(TaskGroup& tasks, TaskGroup::Task reply);
  size_t waiting() const;

 private:
  struct State {
    std::mutex mutex;
    std::deque<TaskGroup::Task> waiting;
    size_t senders = 0;
  };

  // Empty when none is waiting, and the caller then no longer counts as a sender.
  static TaskGroup::Task next(State& state, std::stop_token stop);

  const size_t max_senders_;
  const std::stop_token stop_;
  const std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Bounds what is owed to a chat: the place taken by `admit` is held until its last copy is gone.
class OwedReplies {
 public:
  explicit OwedReplies(size_t limit) : state_(std::make_shared<State>(limit)) {}

  // Waits while the limit is reached, unless `stop` comes first: the place is then taken anyway.
  std::shared_ptr<void> admit(std::stop_token stop);

 private:
  struct State {
    explicit State(size_t limit) : limit(limit) {}
    const size_t limit;
    std::mutex mutex;
    std::condition_variable_any changed;
    size_t owed = 0;
  };

  const std::shared_ptr<State> state_;
};

}  // namespace orvana
