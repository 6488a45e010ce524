#pragma once

#include "base/temporary_directory.h"

namespace orvana {

// Holds one package on its way to the installer: a private directory in the system's temporary
// one, removed with all that is in it when the object goes.
class DownloadDirectory {
 public:
  static Result<DownloadDirectory> create(FileSystem& files);
  // Removes the ones that processes which have ended left behind.
  static void remove_leftovers(FileSystem& files,
                               const std::function<bool(int64_t process)>& is_running);

  // Where the package belongs. Create it with `Access::kOwnerOnly`.
  Path archive() const { return directory_.path() / "skill.zip"; }

 private:
  explicit DownloadDirectory(TemporaryDirectory directory) : directory_(std::move(directory)) {}

  TemporaryDirectory directory_;
};

}  // namespace orvana
