/*
 * Gives each task its own thread, whose handle moves from the running list to the finished one
 * when the task ends. The finishing thread takes out the handle that stood there before and joins
 * it, and a waiter joins the last. One mutex guards both lists, and a stop of the parent reaches
 * the tasks through the group's own stop source.
 */
#include "base/task_group.h"

#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace orvana {
namespace {

// Takes the task by value, so that what it captured is gone before anyone learns that it is over.
void run(TaskGroup::Task task, std::stop_token stop) {
  try {
    task(std::move(stop));
  } catch (const std::exception& error) {
    fmt::print(stderr, "a background task failed: {}\n", error.what());
  } catch (...) {
    fmt::print(stderr, "a background task failed\n");
  }
}

}  // namespace

TaskGroup::TaskGroup(std::stop_token parent)
    : follow_parent_(std::move(parent), [this] { stop_.request_stop(); }) {}

TaskGroup::~TaskGroup() {
  stop_and_wait();
}

bool TaskGroup::spawn(Task task) {
  std::scoped_lock lock(mutex_);
  if (stop_.stop_requested()) return false;
  // The list node comes first, so that the lambda can hold an iterator, which stays valid through
  // the later splice. The lock, held until the handle is stored, keeps a very short task waiting
  // in `retire` until then.
  const auto thread = running_.emplace(running_.end());
  try {
    *thread = std::jthread([this, thread, task = std::move(task)]() mutable {
      run(std::exchange(task, nullptr), stop_.get_token());
      retire(thread);
    });
  } catch (const std::system_error&) {
    running_.erase(thread);
    return false;
  }
  return true;
}

void TaskGroup::retire(Threads::iterator thread) {
  // Declared before the lock and so destroyed after it: the join must not hold the mutex, which
  // other threads need in order to finish.
  Threads earlier;
  std::scoped_lock lock(mutex_);
  earlier.swap(finished_);
  finished_.splice(finished_.end(), running_, thread);
  if (running_.empty()) idle_.notify_all();
}

void TaskGroup::wait() {
  Threads last;
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return running_.empty(); });
  last.swap(finished_);
}

bool TaskGroup::wait_until(Deadline deadline) {
  Threads last;
  std::unique_lock lock(mutex_);
  if (!idle_.wait_until(lock, deadline, [&] { return running_.empty(); })) return false;
  last.swap(finished_);
  return true;
}

void TaskGroup::stop_and_wait() {
  request_stop();
  wait();
}

}  // namespace orvana
