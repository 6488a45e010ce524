#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>

#include "base/wait.h"

namespace orvana {

// One lock for each key, granted in the order in which places were taken. Taking a place does not
// wait, so one thread can fix the order and others do the waiting, or nobody does: a place that is
// told whom to wake holds no thread while it waits.
class TurnQueue {
  struct Entry {
    std::string key;
    std::function<void()> ready;
    bool is_hurried = false;
  };

 public:
  // Holds the lock from the end of `wait`, or from the call of `when_first`'s action, until it is
  // destroyed.
  class Place {
   public:
    Place(TurnQueue& queue, std::string key);
    Place(const Place&) = delete;
    ~Place();

    bool is_first() const;
    WaitResult<> wait(std::stop_token stop) const;
    // Calls `ready` once the place is first: at once on this thread, or on the thread that gives up
    // the place before it. Call it at most once, and not together with `wait`.
    void when_first(std::function<void()> ready);
    // Calls the action of `when_first` now, or as soon as it is given, though the place may not be
    // first: for a request that is to be answered without waiting for its turn.
    void hurry();

   private:
    TurnQueue& queue_;
    std::list<Entry>::iterator entry_;
  };

  // Forgets every action that still waits, without calling it: what they hold is let go.
  void drop_waiting();

 private:
  // With `mutex_` held.
  bool is_first(std::list<Entry>::iterator entry) const;

  std::mutex mutex_;
  std::condition_variable_any place_left_;
  std::list<Entry> entries_;
};

}  // namespace orvana
