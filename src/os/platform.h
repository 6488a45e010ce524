#pragma once

#include <string>
#include <string_view>

#include "base/text.h"

namespace orvana {

// Whether the file system takes two paths that differ only in letter case for one: a Mac's does,
// by default; Linux's does not.
#ifdef __APPLE__
inline constexpr bool kPathsIgnoreCase = true;
#else
inline constexpr bool kPathsIgnoreCase = false;
#endif

// A path's text as the file system compares it.
inline std::string comparable_path(std::string_view path) {
  return kPathsIgnoreCase ? to_lower(path) : std::string(path);
}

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
