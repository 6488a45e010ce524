#pragma once

#include <condition_variable>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>

#include "base/wait.h"

namespace orvana {

// One lock for each key, granted in the order in which places were taken. Taking a place does not
// wait, so one thread can fix the order and others do the waiting.
class TurnQueue {
 public:
  // Holds the lock from the end of `wait` until it is destroyed.
  class Place {
   public:
    Place(TurnQueue& queue, std::string key);
    Place(const Place&) = delete;
    ~Place();

    bool is_first() const;
    WaitResult<> wait(std::stop_token stop) const;

   private:
    TurnQueue& queue_;
    std::list<std::string>::iterator entry_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable_any place_left_;
  std::list<std::string> keys_;
};

}  // namespace orvana
