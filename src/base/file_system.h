#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <sys/types.h>

#include "base/descriptor.h"
#include "base/handle.h"
#include "base/result.h"

namespace orvana {

using Path = std::filesystem::path;

// A path as people and records see it: invalid UTF-8 becomes U+FFFD. Formatting one does the same.
std::string path_text(const Path& path);

template <typename T = void>
using IoResult = Result<T, std::error_code>;

// The current `errno`, as a failure.
std::unexpected<std::error_code> last_system_error();

template <typename T>
bool is_not_found(const IoResult<T>& result) {
  return !result && result.error() == std::errc::no_such_file_or_directory;
}

// Who may use a new file or directory: whoever the umask admits, or its owner alone.
enum class Access { kDefault, kOwnerOnly };
enum class Links { kFollow, kKeep };

struct FileStatus {
  enum class Kind { kFile, kDirectory, kLink, kOther };
  Kind kind;
  mode_t permissions;
  uint64_t size;
  // Since 1970.
  std::chrono::nanoseconds modified;
};

// A new file that is written piece by piece, and closed with the object.
class OutputFile {
 public:
  explicit OutputFile(Descriptor file) : file_(std::move(file)) {}

  IoResult<> append(std::string_view bytes);
  // Flushes it to the disk.
  IoResult<> sync();

 private:
  Descriptor file_;
};

// An open directory, for a walk that may stop long before its end. Links are not followed.
class DirectoryReader {
 public:
  struct Entry {
    std::string name;
    FileStatus::Kind kind;
  };

  explicit DirectoryReader(DIR* directory) : directory_(directory) {}

  // In no particular order, and nothing at the end.
  IoResult<std::optional<Entry>> next();
  IoResult<FileStatus> status(const std::string& name) const;

 private:
  Handle<DIR, ::closedir> directory_;
};

// The one way to the user's files. The methods are virtual so that a test can break any one of
// them. A path that holds a NUL is refused, not cut short. Any thread may call.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual IoResult<FileStatus> status(const Path& path, Links links);
  // Reads a regular file, up to `limit` bytes of it, through one descriptor; anything else is an
  // error and never blocks. With `Links::kKeep` a link in the file's place is an error too.
  virtual IoResult<std::string> read_prefix(const Path& path, size_t limit, Links links);
  IoResult<std::string> read_prefix(const Path& path, size_t limit) {
    return read_prefix(path, limit, Links::kFollow);
  }
  // The names in a directory, in no particular order.
  virtual IoResult<std::vector<std::string>> list(const Path& directory);
  virtual IoResult<DirectoryReader> open_directory(const Path& directory);
  virtual IoResult<Path> canonical(const Path& path);

  // Creates or truncates a file, through no link, and flushes it to the disk. An owner-only file
  // has its mode before it has a byte.
  virtual IoResult<> write(const Path& path, std::string_view bytes, Access access);
  // Fails when the name is taken, even by a link.
  virtual IoResult<OutputFile> create_file(const Path& path, Access access);
  // A symbolic link at `path`. Fails when the name is taken.
  virtual IoResult<> create_link(const Path& path, const Path& target);
  virtual IoResult<> set_permissions(const Path& path, mode_t permissions);
  virtual IoResult<> rename(const Path& from, const Path& to);
  // Flushes a directory's entries, which makes a rename or a removal in it last.
  virtual IoResult<> sync_directory(const Path& directory);
  // Creates this directory alone, and fails when the name is taken.
  virtual IoResult<> create_directory(const Path& path, Access access);
  // Creates whatever is missing of the chain. Directories that were there keep their mode.
  virtual IoResult<> create_directories(const Path& path, Access access);
  IoResult<> create_directories(const Path& path) {
    return create_directories(path, Access::kDefault);
  }
  virtual IoResult<> remove_file(const Path& path);
  // Fails unless it is empty.
  virtual IoResult<> remove_directory(const Path& path);
  // Removes a tree without following links. A missing one is no error.
  virtual IoResult<> remove_all(const Path& path);

  // Whether the status of the path, or of what it links to, can be read.
  bool exists(const Path& path) { return status(path, Links::kFollow).has_value(); }
  // These two follow links as well.
  bool is_file(const Path& path) { return leads_to(path, FileStatus::Kind::kFile); }
  bool is_directory(const Path& path) { return leads_to(path, FileStatus::Kind::kDirectory); }
  IoResult<std::string> read(const Path& path) { return read_prefix(path, SIZE_MAX); }

 private:
  bool leads_to(const Path& path, FileStatus::Kind kind);
};

}  // namespace orvana

template <>
struct fmt::formatter<orvana::Path> : fmt::formatter<std::string_view> {
  auto format(const orvana::Path& path, fmt::format_context& context) const {
    return formatter<std::string_view>::format(orvana::path_text(path), context);
  }
};
