#include "base/temporary_directory.h"

#include <utility>

#include "base/crypto.h"

namespace orvana {

IoResult<TemporaryDirectory> TemporaryDirectory::create(FileSystem& files, const Path& parent,
                                                        std::string_view prefix) {
  Path path = parent / fmt::format("{}{}", prefix, random_uuid());
  TRY(files.create_directory(path, Access::kOwnerOnly));
  return TemporaryDirectory(files, std::move(path));
}

TemporaryDirectory::TemporaryDirectory(TemporaryDirectory&& other) noexcept
    : files_(std::exchange(other.files_, nullptr)), path_(std::move(other.path_)) {}

TemporaryDirectory::~TemporaryDirectory() {
  if (files_) files_->remove_all(path_).ignore();
}

}  // namespace orvana
