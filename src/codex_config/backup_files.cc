#include "codex_config/backup_files.h"

#include <unistd.h>

#include "base/atomic_files.h"
#include "base/text.h"

namespace orvana {

IoResult<> create_lasting_directory(FileSystem& files, const Path& directory) {
  TRY(files.create_directories(directory, Access::kOwnerOnly));
  return files.sync_directory(directory.parent_path());
}

Path next_free_name(FileSystem& files, const Path& directory, std::string_view prefix,
                    UnixSeconds now) {
  while (true) {
    Path path = directory / fmt::format("{}{}-{}", prefix, now, ATOMIC_WRITE_SEQ++);
    if (!files.status(path, Links::kKeep)) return path;
  }
}

Path temporary_directory_for(const Path& directory, std::string_view prefix) {
  return directory / fmt::format("{}{}-{}", prefix, ::getpid(), ATOMIC_WRITE_SEQ++);
}

Result<> write_verified_copy(FileSystem& files, const Path& path, std::string_view bytes,
                             Access access, std::string_view subject) {
  TRY(files.write(path, bytes, access).context("写入{}失败: {}", subject));
  const std::string copy = TRY(files.read(path).context("校验{}失败: {}", subject));
  if (copy != bytes) return fail("{}校验失败", trim(subject));
  return {};
}

}  // namespace orvana
