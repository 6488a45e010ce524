/*
 * Limits how many replies are sent at once and how many a chat may be owed. Queue and counters
 * live in shared state, so sender tasks and held places can outlive the objects that made them.
 */
#include "remote_manager/reply_senders.h"

#include <utility>

namespace orvana {

ReplySenders::ReplySenders(size_t senders, std::stop_token stop)
    : max_senders_(senders), stop_(std::move(stop)) {}

void ReplySenders::send(TaskGroup& tasks, TaskGroup::Task reply) {
  const auto send_all = [state = state_, stop = stop_](std::stop_token sending) {
    while (const TaskGroup::Task reply = next(*state, stop)) reply(sending);
  };
  // What is dropped may own a place whose end hands the next reply in, and so takes the lock.
  std::deque<TaskGroup::Task> dropped;
  const std::scoped_lock lock(state_->mutex);
  state_->waiting.push_back(std::move(reply));
  // The lock is held across the spawn, so a new sender cannot reach `next` before it is counted.
  // With a limit of 2, a third reply waits until a sender comes back for it.
  if (state_->senders < max_senders_ && tasks.spawn(send_all)) ++state_->senders;
  if (state_->senders == 0) dropped.swap(state_->waiting);
}

size_t ReplySenders::waiting() const {
  const std::scoped_lock lock(state_->mutex);
  return state_->waiting.size();
}

TaskGroup::Task ReplySenders::next(State& state, std::stop_token stop) {
  std::unique_lock lock(state.mutex);
  if (state.waiting.empty() || stop.stop_requested()) {
    --state.senders;
    const auto dropped = std::exchange(state.waiting, {});
    // Unlocks before `dropped` is destroyed, since a dropped reply may call send and need this
    // mutex.
    lock.unlock();
    return nullptr;
  }
  TaskGroup::Task reply = std::move(state.waiting.front());
  state.waiting.pop_front();
  return reply;
}

std::shared_ptr<void> OwedReplies::admit(std::stop_token stop) {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, stop, [&] { return state_->owed < state_->limit; });
  ++state_->owed;
  // The pointer is null but its deleter still runs with the last copy, so the place must not be
  // tested as a bool.
  return {nullptr, [state = state_](void*) {
            const std::scoped_lock lock(state->mutex);
            --state->owed;
            state->changed.notify_all();
          }};
}

}  // namespace orvana
