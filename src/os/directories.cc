/*
 * Finds the user's folders, the temporary folder and programs from environment variables, and
 * takes a value only when it begins with a slash. The home folder is determined first, because the
 * configuration, cache and data folders fall back to places under it.
 */
#include "os/directories.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

#include "base/text.h"

namespace orvana {
namespace {

std::optional<Path> if_absolute(const char* path) {
  if (!path || path[0] != '/') return std::nullopt;
  return path;
}

std::optional<Path> find_home() {
  if (auto home = if_absolute(std::getenv("HOME"))) return home;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[16 * 1024];
  ::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found);
  // `found` stays null when the lookup fails or the account is unknown; the home is then absent.
  return if_absolute(found ? found->pw_dir : nullptr);
}

}  // namespace

UserDirectories find_user_directories() {
  const auto home = find_home();
  const auto find = [&](const char* variable, const char* in_home) -> std::optional<Path> {
    // With HOME=/home/a and XDG_CACHE_HOME unset or relative, the cache is /home/a/.cache.
    if (auto path = if_absolute(std::getenv(variable))) return path;
    if (home) return *home / in_home;
    return std::nullopt;
  };
  return {.home = home,
          .configuration = find("XDG_CONFIG_HOME", ".config"),
          .cache = find("XDG_CACHE_HOME", ".cache"),
          .data = find("XDG_DATA_HOME", ".local/share"),
          .codex_home = if_absolute(std::getenv("CODEX_HOME"))};
}

Path system_temporary_directory(FileSystem& files) {
  const Path directory = if_absolute(std::getenv("TMPDIR")).value_or("/tmp");
  return files.canonical(directory).value_or(directory);
}

std::vector<Path> search_path() {
  const char* variable = std::getenv("PATH");
  std::vector<Path> directories;
  for (const std::string_view entry : split(variable ? variable : "", ':')) {
    // An empty entry, by convention the current directory, is dropped as well.
    if (entry.starts_with('/')) directories.emplace_back(entry);
  }
  return directories;
}

bool is_executable_file(FileSystem& files, const Path& path) {
  const auto status = files.status(path, Links::kFollow);
  // One of the three execute bits is enough, whoever owns the file: 0100 passes, 0644 does not.
  return status && status->kind == FileStatus::Kind::kFile && (status->permissions & 0111) != 0;
}

std::optional<Path> find_executable(FileSystem& files, std::string_view name,
                                    std::span<const Path> directories) {
  for (const Path& directory : directories) {
    Path program = directory / name;
    if (is_executable_file(files, program)) return program;
  }
  return std::nullopt;
}

}  // namespace orvana
