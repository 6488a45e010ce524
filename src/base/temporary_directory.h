#pragma once

#include <string_view>

#include "base/file_system.h"

namespace orvana {

// A new directory for its owner alone, removed with all that it holds when the object goes.
class TemporaryDirectory {
 public:
  // Named `prefix` and a UUID, in a parent that exists.
  static IoResult<TemporaryDirectory> create(FileSystem& files, const Path& parent,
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

}  // namespace orvana
