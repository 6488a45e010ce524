/*
 * Keeps test files below one fresh temporary directory. Setup and permission queries go through
 * `must`, so their failures throw, while `read` turns a failure into an empty result that a test
 * can compare.
 */
#include "support/scratch_directory.h"

#include "support/results.h"

namespace orvana {

// `files_` is used here already, so it has to be declared before `directory_`.
ScratchDirectory::ScratchDirectory()
    : directory_(must(TemporaryDirectory::create(files_, std::filesystem::temp_directory_path(),
                                                 "orvana-test-"))) {}

void ScratchDirectory::write(const Path& name, std::string_view bytes, Access access) const {
  must(FileSystem().create_directories((path() / name).parent_path()));
  must(FileSystem().write(path() / name, bytes, access));
}

FileContents ScratchDirectory::read(const Path& name) const {
  return FileSystem().read(path() / name).ok();
}

mode_t ScratchDirectory::permissions(const Path& name) const {
  return must(FileSystem().status(path() / name, Links::kFollow)).permissions;
}

std::map<std::string, std::string> ScratchDirectory::files() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path())) {
    // The entry's path already starts with `path()`. That does no harm in `read` when it is
    // absolute, as joining with an absolute path yields that path alone.
    if (entry.is_regular_file()) files[entry.path().lexically_relative(path())] = *read(entry);
  }
  return files;
}

}  // namespace orvana
