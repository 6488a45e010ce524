#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include <sys/types.h>

#include "base/result.h"
#include "os/child_process.h"

namespace orvana {

// What a namespace keeps from the child that runs in it.
struct Concealment {
  // Hidden whole. A directory is empty and read-only there, whatever is made in it later; a file
  // cannot be read.
  std::vector<Path> hidden;
  // Places inside hidden directories that are shown again, as they are.
  std::vector<Path> shown;
  // Removed from the child's environment.
  std::vector<std::string> variables;
};

// The desktop session's ways in, which no child needs for its files: the runtime folder, where
// the session bus, the keyring and the agents keep their sockets; the sockets that the session
// bus's address and SSH_AUTH_SOCK name elsewhere; and those two variables. A bus on an abstract
// socket is out of a mount namespace's reach: only its address is removed.
Concealment desktop_session();

// A mount namespace in which a child sees the file system as this process does, but for the
// places that it must not read. It has its own process list, so that nothing in it can reach this
// process's view through /proc. Bubblewrap makes it.
//
// What it cannot hide: another hard link to a hidden file, a hidden file that someone outside
// renames another over, and a hidden directory that someone outside replaces, while the child
// runs. A plan made later tells that apart, so that a child that has outlived its plan can be
// replaced.
class MountNamespace {
 public:
  // Looks the places up now, each under its path with every link resolved, so that all the names
  // that lead to it are hidden. One that does not exist is left out: a mount point would have to
  // be made for it, outside as well. So is one that is hidden already, and a shown one that no
  // hidden directory holds.
  static MountNamespace plan(Path bwrap, const Concealment& concealment);

  // Whether the namespace can be made, by making one around bubblewrap's own `--version`. The
  // error is the cause, as bubblewrap gives it.
  Result<> check(std::stop_token stop) const;
  // The same options, for their program to run inside.
  ProcessOptions wrap(ProcessOptions options) const;

  bool operator==(const MountNamespace&) const = default;

 private:
  struct Place {
    enum class Kind { kHiddenDirectory, kHiddenFile, kShown };

    Path path;
    Kind kind = Kind::kShown;
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const Place&) const = default;
  };

  MountNamespace(Path bwrap, std::vector<Place> places, std::vector<std::string> variables)
      : bwrap_(std::move(bwrap)), places_(std::move(places)), variables_(std::move(variables)) {}

  std::vector<std::string> arguments() const;

  Path bwrap_;
  // A directory comes before what lies inside it.
  std::vector<Place> places_;
  std::vector<std::string> variables_;
};

}  // namespace orvana
