#include "base/result.h"

#include <cstdio>
#include <cstdlib>

namespace orvana {

void fatal(std::string_view message) {
  fmt::print(stderr, "{}\n", message);
  // Other threads may still be running, so static objects must not be destroyed.
  std::_Exit(101);
}

}  // namespace orvana
