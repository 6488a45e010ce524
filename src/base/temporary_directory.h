#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/file_system.h"

namespace orvana {

// A new directory for its owner alone, removed with all that it holds when the object goes.
class TemporaryDirectory {
 public:
  // Named `prefix` and a UUID, in a parent that exists.
  static IoResult<TemporaryDirectory> create(FileSystem& files, const Path& parent,
                                             std::string_view prefix);
  // The same, named `prefix`, this process's id, "-" and a UUID, so that a later run knows one
  // that a process left behind when it was killed (see `remove_leftover_directories`).
  static IoResult<TemporaryDirectory> create_for_process(FileSystem& files, const Path& parent,
                                                         std::string_view prefix);

  TemporaryDirectory(TemporaryDirectory&& other) noexcept;
  ~TemporaryDirectory();

  const Path& path() const { return path_; }
  // Leaves the directory where it is.
  void keep() { files_ = nullptr; }

 private:
  TemporaryDirectory(FileSystem& files, Path path) : files_(&files), path_(std::move(path)) {}

  FileSystem* files_;
  Path path_;
};

// The process that `create_for_process` made a directory of this name for, with `prefix`, if it
// did.
std::optional<int64_t> process_of_directory(std::string_view name, std::string_view prefix);

// Removes, with all that they hold, the directories of `parent` that were made with `prefix` for
// another process that `is_running` says has ended: those of `create_for_process`, and those named
// "<prefix><pid>-<number>" that a writer fills before it renames them into place. Nothing else is
// touched, not even a link by such a name. Failures are ignored.
void remove_leftover_directories(FileSystem& files, const Path& parent, std::string_view prefix,
                                 const std::function<bool(int64_t process)>& is_running);

}  // namespace orvana
