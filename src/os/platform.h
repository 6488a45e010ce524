#pragma once

#include <string>

namespace orvana {

// What this program was built for: "darwin-" or "linux-", then "aarch64" or "x86_64".
inline std::string platform_target() {
#ifdef __APPLE__
  const std::string system = "darwin";
#else
  const std::string system = "linux";
#endif
#ifdef __aarch64__
  return system + "-aarch64";
#else
  return system + "-x86_64";
#endif
}

}  // namespace orvana
