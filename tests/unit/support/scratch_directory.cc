#include "support/scratch_directory.h"

#include "base/crypto.h"
#include "support/results.h"

namespace orvana {

ScratchDirectory::ScratchDirectory()
    : path_(std::filesystem::temp_directory_path() / ("orvana-test-" + random_uuid())) {
  must(FileSystem().create_directory(path_, Access::kOwnerOnly));
}

ScratchDirectory::~ScratchDirectory() {
  FileSystem().remove_all(path_).ignore();
}

void ScratchDirectory::write(const Path& name, std::string_view bytes, Access access) const {
  must(FileSystem().create_directories((path_ / name).parent_path()));
  must(FileSystem().write(path_ / name, bytes, access));
}

FileContents ScratchDirectory::read(const Path& name) const {
  return FileSystem().read(path_ / name).ok();
}

mode_t ScratchDirectory::permissions(const Path& name) const {
  return must(FileSystem().status(path_ / name, Links::kFollow)).permissions;
}

std::map<std::string, std::string> ScratchDirectory::files() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
    if (entry.is_regular_file()) files[entry.path().lexically_relative(path_)] = *read(entry);
  }
  return files;
}

}  // namespace orvana
