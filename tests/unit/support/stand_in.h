#pragma once

#include <string>
#include <vector>

#include "base/json.h"
#include "os/child_process.h"

namespace orvana {

// A running script of tests/standins, which ends with the object. Such a script prints one line of
// JSON when it is ready, and exits when its input closes, so that a crashed test leaves none
// behind.
class StandIn {
 public:
  StandIn(const std::string& script, std::vector<std::string> arguments);

  const Json& greeting() const { return greeting_; }

 private:
  ChildProcess process_;
  Json greeting_;
};

}  // namespace orvana
