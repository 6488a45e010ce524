#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>

#include "base/clock.h"
#include "base/file_system.h"

namespace orvana {

// The Codex homes that phone turns run in, so that whoever rewrites a home can end the turns in it
// first. Any thread may call.
class PhoneTurns {
  struct Turn {
    Path home;
    std::function<void()> end;
    bool ended = false;
  };

 public:
  // A turn that runs in `home` for as long as this lives. `end` asks it to stop and returns at
  // once; it is called with the registry locked, from another thread.
  class Running {
   public:
    Running(PhoneTurns& turns, Path home, std::function<void()> end);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // Whether it was asked to end because its home is being rewritten.
    bool was_ended() const;

   private:
    PhoneTurns& turns_;
    std::list<Turn>::iterator turn_;
  };

  // Asks each turn whose home `is_home` takes to end, and waits for them to be gone. False when one
  // still runs at the deadline.
  bool end_turns_in(const std::function<bool(const Path&)>& is_home, Deadline deadline);

 private:
  mutable std::mutex mutex_;
  std::condition_variable gone_;
  std::list<Turn> turns_;
};

}  // namespace orvana
