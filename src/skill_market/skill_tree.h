#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "skill_market/installer_files.h"

// No directory is trusted by its name: it is measured before it is copied, replaced or deleted.

namespace orvana {

// Paths below some directory, with "/" between their components.
using RelativePaths = std::set<std::string, std::less<>>;

// All that a directory holds, itself excepted.
struct Manifest {
  // The SHA-256 of each.
  std::map<std::string, std::string> files;
  RelativePaths directories;
  RelativePaths executable_files;

  bool operator==(const Manifest&) const = default;

  // What lies below `prefix`, which is empty or ends in "/", without the directories `excluded` and
  // all that is in them. Those, and the paths of the result, are relative to the prefix.
  Manifest part(std::string_view prefix, const RelativePaths& excluded) const;
};

// Whether every entry of `part` is in `whole`, with the same content and mode.
bool is_part_of(const Manifest& part, const Manifest& whole);

// Refuses a tree that holds a link or a special file, or that is larger than a package can be.
Result<Manifest> manifest(const InstallerFiles& files, const Path& root);

// Copies just what `expected` lists into a new directory, and verifies the copy. After a failure
// the copy is gone, unless it holds something that `expected` does not.
Result<> copy_tree(const InstallerFiles& files, const Path& source, const Path& destination,
                   const Manifest& expected);

// Deletes nothing unless the tree is exactly `expected`, and then nothing but what that lists.
Result<> remove_tree(const InstallerFiles& files, const Path& root, const Manifest& expected);

}  // namespace orvana
