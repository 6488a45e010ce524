#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/file_system.h"

namespace orvana {

// Each is absolute, or absent when it cannot be determined. None is created.
struct UserDirectories {
  std::optional<Path> home;
  std::optional<Path> configuration;
  std::optional<Path> cache;
  std::optional<Path> data;
  // Where the user's own Codex keeps its home instead of ~/.codex.
  std::optional<Path> codex_home;
};

// From HOME, else the account database, the XDG variables and CODEX_HOME.
UserDirectories find_user_directories();

// TMPDIR if that is absolute, else /tmp, with its links resolved as far as they can be.
Path system_temporary_directory(FileSystem& files);

// The absolute entries of PATH, in order. A relative one would depend on where this was started.
std::vector<Path> search_path();

// Whether the path leads to a regular file that someone may execute.
bool is_executable_file(FileSystem& files, const Path& path);

// The first program of that name in the directories, in order.
std::optional<Path> find_executable(FileSystem& files, std::string_view name,
                                    std::span<const Path> directories);

}  // namespace orvana
