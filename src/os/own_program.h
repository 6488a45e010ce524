#pragma once

#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_system.h"

namespace orvana {

// How this process was started.
struct OwnProgram {
  // To be asked at start-up: once the file has been replaced, the system no longer names it.
  static IoResult<OwnProgram> find(FileSystem& files);

  // Becomes `successor`, with the same arguments. The process keeps its id, the environment that
  // it was given and its three streams, and no other descriptor. A watcher, a process in this one's
  // group with the same streams, waits until `up_mark` exists: when the successor ends before it
  // does, or has not made it within `patience` and is killed, the watcher becomes the program at
  // `executable` instead, as this process was started. Returns only when the successor could not
  // be started, and then the watcher takes its place once this process has ended.
  std::error_code hand_over(const Path& successor, const Path& up_mark,
                            std::chrono::seconds patience) const;

  // Absolute, and through no link.
  Path executable;
  // With the name that it was called by.
  std::vector<std::string> arguments;
};

}  // namespace orvana
