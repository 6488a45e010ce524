#pragma once

#include <span>
#include <stop_token>
#include <vector>

#include <sys/types.h>

#include "base/result.h"
#include "os/child_process.h"

namespace orvana {

// A mount namespace in which a child sees the file system as this process does, but for a few
// paths that it must not read: a hidden directory is empty there and a hidden file unreadable. It
// has its own process list, so that nothing in it can reach this process's view through /proc.
// Bubblewrap makes it.
//
// What it cannot hide: another hard link to a hidden file, and a hidden path that someone outside
// replaces (renaming over it, or removing and making it again) while the child runs, which ends the
// mount over it. A plan made later tells that apart, so that a child that has outlived its plan can
// be replaced.
class MountNamespace {
 public:
  // Looks the paths up now, each under its path with every link resolved, so that all the names
  // that lead to it are hidden. One that does not exist is left out: a mount point would have to be
  // made for it, outside as well. So is one that lies inside another hidden directory.
  static MountNamespace plan(Path bwrap, std::span<const Path> hidden);

  // Whether the namespace can be made, by making one around bubblewrap's own `--version`. The
  // error is the cause, as bubblewrap gives it.
  Result<> check(std::stop_token stop) const;
  // The same options, for their program to run inside.
  ProcessOptions wrap(ProcessOptions options) const;

  bool operator==(const MountNamespace&) const = default;

 private:
  struct Hidden {
    Path path;
    bool is_directory = false;
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const Hidden&) const = default;
  };

  MountNamespace(Path bwrap, std::vector<Hidden> hidden)
      : bwrap_(std::move(bwrap)), hidden_(std::move(hidden)) {}

  std::vector<std::string> arguments() const;

  Path bwrap_;
  std::vector<Hidden> hidden_;
};

}  // namespace orvana
