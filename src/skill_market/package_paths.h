#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"

// The paths that a package may hold: those that mean the same, and no harm, on every system.

namespace orvana {

// Refuses a name that is unsafe, or that Windows reserves.
Result<> portable_component(std::string_view name);

// The paths of one package, or of one installed skill.
class PathRegistry {
 public:
  enum class Kind { kFile, kDirectory };

  // The path is relative, with "/" between its components and none after the last. Refuses one
  // that was registered before, or whose spelling or kind is at odds with an earlier one's, in any
  // letter case. After a refusal the registry is of no further use.
  Result<> register_zip_path(std::string_view path, Kind kind);

 private:
  struct Entry {
    std::string spelling;
    Kind kind;
    // Registered itself, and not just as the parent of another path.
    bool is_listed;
  };

  // By the path in lower case.
  std::unordered_map<std::string, Entry> entries_;
};

// Empty for a path of one component.
std::string_view parent_of(std::string_view relative_path);

}  // namespace orvana
