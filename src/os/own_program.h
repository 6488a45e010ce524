#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "base/file_system.h"

namespace orvana {

// How this process was started.
struct OwnProgram {
  // To be asked at start-up: once the file has been replaced, the system no longer names it.
  static IoResult<OwnProgram> find(FileSystem& files);

  // Becomes whatever program is at `executable` now. The process keeps its id, the environment that
  // it was given and its three streams, and no other descriptor. Returns only when that failed.
  std::error_code restart() const;

  // Absolute, and through no link.
  Path executable;
  // With the name that it was called by.
  std::vector<std::string> arguments;
};

}  // namespace orvana
