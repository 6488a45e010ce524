// An update package, a gzip-compressed tar from the update feed, unpacked as the updater does it.

#include <algorithm>

#include "fuzz.h"
#include "updater/archive.h"

namespace orvana {
namespace {

bool is_within(const Path& path, const Path& directory) {
  const auto end = std::ranges::mismatch(directory, path).in1;
  return end == directory.end();
}

// Files, directories and links, with no link leading out of the item, and no more than the limit.
void expect_contained(const Path& item, uint64_t max_bytes) {
  const Path root = std::filesystem::canonical(item);
  uint64_t bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto type = entry.symlink_status().type();
    if (type == std::filesystem::file_type::symlink) {
      expect(is_within(std::filesystem::weakly_canonical(entry.path()), root),
             "no link leads out of the item");
    } else if (type == std::filesystem::file_type::regular) {
      bytes += entry.file_size();
    } else {
      expect(type == std::filesystem::file_type::directory,
             "an update holds files, directories and links only");
    }
  }
  expect(bytes <= max_bytes, "an update unpacks to no more than its limit");
}

}  // namespace
}  // namespace orvana

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvana;
  constexpr uint64_t kMaxBytes = 1 << 20;
  FileSystem files;
  const TemporaryDirectory scratch = scratch_directory(files);
  const auto item = unpack_update(files, text_of(data, size), scratch.path(), kMaxBytes, {});
  if (!item) return 0;
  expect(item->parent_path() == scratch.path(), "the one item is at the top");
  expect_contained(*item, kMaxBytes);
  return 0;
}
