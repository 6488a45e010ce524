#pragma once

#include <optional>

#include "base/file_system.h"

namespace orvana {

// Each is absolute, or absent when it cannot be determined. None is created.
struct UserDirectories {
  std::optional<Path> home;
  std::optional<Path> configuration;
  std::optional<Path> cache;
  std::optional<Path> data;
};

// From HOME, else the account database, and the XDG variables.
UserDirectories find_user_directories();

}  // namespace orvana
