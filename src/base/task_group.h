#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

#include "base/clock.h"

namespace orvana {

// Owns running tasks, each on a thread of its own, and never leaves one behind: destruction asks
// them to stop and waits. Any thread may spawn; a task must not wait for its own group.
class TaskGroup {
 public:
  using Task = std::function<void(std::stop_token)>;

  // A stop of `parent` is passed on to the tasks.
  explicit TaskGroup(std::stop_token parent = {});
  ~TaskGroup();

  // False, and the task never runs, when the group is stopping or no thread can be started. An
  // exception that leaves the task is a defect: it is reported and ends only that task.
  bool spawn(Task task);

  // Waits until no task is running.
  void wait();
  // The same, but false once the deadline has come first.
  bool wait_until(Deadline deadline);
  void request_stop() { stop_.request_stop(); }
  void stop_and_wait();

 private:
  using Threads = std::list<std::jthread>;

  void retire(Threads::iterator thread);

  std::stop_source stop_;
  std::stop_callback<std::function<void()>> follow_parent_;
  std::mutex mutex_;
  std::condition_variable idle_;
  Threads running_;
  // The thread that finished last. The next to finish joins it, so that they do not pile up.
  Threads finished_;
};

}  // namespace orvana
