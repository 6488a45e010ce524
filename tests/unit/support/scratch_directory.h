#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/atomic_files.h"
#include "base/temporary_directory.h"

namespace orvana {

// A temporary directory that goes away with the object. Names are relative to it.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;

  const Path& path() const { return directory_.path(); }
  Path operator/(const Path& name) const { return path() / name; }

  // Creates missing directories too.
  void write(const Path& name, std::string_view bytes, Access access = Access::kDefault) const;
  FileContents read(const Path& name) const;
  mode_t permissions(const Path& name) const;
  // The bytes of every regular file, by name.
  std::map<std::string, std::string> files() const;

 private:
  FileSystem files_;
  TemporaryDirectory directory_;
};

}  // namespace orvana
