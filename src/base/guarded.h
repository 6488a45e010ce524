#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "base/result.h"

namespace orvana {

// A value that is reachable only through its lock. When an exception passes a holder of the lock
// the value may be half changed, so the lock is marked broken and refuses everyone from then on.
template <typename T>
class Guarded {
 public:
  class [[nodiscard]] Lock {
   public:
    Lock(Lock&&) = default;
    ~Lock() {
      if (held_ && std::uncaught_exceptions() > exceptions_) owner_.broken_ = true;
    }

    T& operator*() const { return owner_.value_; }
    T* operator->() const { return &owner_.value_; }

   private:
    friend Guarded;
    explicit Lock(Guarded& owner) : owner_(owner), held_(owner.mutex_) {}

    Guarded& owner_;
    std::unique_lock<std::mutex> held_;
    int exceptions_ = std::uncaught_exceptions();
  };

  // `broken_message` is what `lock` answers once the lock is broken.
  explicit Guarded(std::string broken_message, T value = {})
      : broken_message_(std::move(broken_message)), value_(std::move(value)) {}

  Result<Lock> lock() {
    Lock lock(*this);
    if (broken_) return std::unexpected(broken_message_);
    return lock;
  }
  // For a value without which the application cannot safely go on: a broken lock ends it.
  Lock must_lock() {
    Lock lock(*this);
    if (broken_) fatal(broken_message_);
    return lock;
  }

 private:
  const std::string broken_message_;
  std::mutex mutex_;
  bool broken_ = false;
  T value_;
};

}  // namespace orvana
