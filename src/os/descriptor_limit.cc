/*
 * Reads the pair of limits first, so that the hard limit is written back unchanged.
 */
#include "os/descriptor_limit.h"

#include <sys/resource.h>

namespace orvana {

void raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace orvana
