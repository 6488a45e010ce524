#pragma once

#include <functional>
#include <map>
#include <stop_token>
#include <string>

#include "base/guarded.h"

namespace orvana {

// How `/stop` reaches the turn that is running in its session. Any thread may call.
class CancelHandles {
 public:
  // Makes a turn cancellable for as long as it lives. A session has one turn at a time.
  class Registration {
   public:
    // A stop of `exit` cancels the turn too.
    Registration(CancelHandles& handles, std::string session_key, std::stop_token exit);
    ~Registration();

    std::stop_token cancelled() const { return source_.get_token(); }

   private:
    CancelHandles& handles_;
    const std::string session_key_;
    std::stop_source source_;
    std::stop_callback<std::function<void()>> follow_exit_;
  };

  // False when there is no turn, or it has been cancelled already.
  bool cancel(const std::string& session_key);

 private:
  Guarded<std::map<std::string, std::stop_source>> sources_{"cancel handles poisoned"};
};

}  // namespace orvana
