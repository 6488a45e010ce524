#pragma once

#include "base/temporary_directory.h"

namespace orvana {

// Puts a new file or bundle in the place of another by renaming. The new one is made in a hidden
// directory beside its place, which goes away with the object.
class Replacement {
 public:
  // The target need not exist, but its directory must be one that can be written.
  static Result<Replacement> begin(FileSystem& files, const Path& target);

  // An empty directory in which to make the new item.
  const Path& workspace() const { return staging_.path(); }

  // `item` is in the workspace. After a failure the old one is still in its place; when even that
  // cannot be done, it is kept where the message says.
  Result<> commit(const Path& item);

 private:
  Replacement(FileSystem& files, Path target, TemporaryDirectory staging)
      : files_(files), target_(std::move(target)), staging_(std::move(staging)) {}

  FileSystem& files_;
  Path target_;
  TemporaryDirectory staging_;
};

}  // namespace orvana
