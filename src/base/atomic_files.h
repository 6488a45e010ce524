#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_system.h"
#include "base/result.h"

// What everything that keeps a user's files is built from. Nothing here takes a lock.

namespace orvana {

// A file's bytes, or nothing when there is no such file, which is not the same as an empty one.
using FileContents = std::optional<std::string>;

// Numbers temporary files, journals and snapshots, so that no two in one process share a name.
inline std::atomic<uint64_t> ATOMIC_WRITE_SEQ = 1;

// A name beside `path` for a file that is to take its place: ".{name}.tmp-" and three numbers.
Path temporary_path_for(const Path& path);

// Removes from the directory every file that `temporary_path_for` named for another process, unless
// `is_running` says that the process is still there and may be about to rename it. A kill leaves
// such files behind, and they may hold a key. Nothing else is touched, and failures are ignored.
void remove_leftover_temporary_files(FileSystem& files, const Path& directory,
                                     const std::function<bool(int64_t process)>& is_running);

// A change that has been made. When its directory could not be flushed, a power cut may still bring
// back what was there before, and `unflushed` says why; the change is made all the same, and a
// caller's record of the file follows it.
struct Written {
  std::optional<std::string> unflushed;
};

// Replaces the file so that a reader, or a restart after a power cut, finds it wholly old or wholly
// new. Missing parent directories are created with `access`. An owner-only file is 0600; any other
// keeps the old file's mode. After a failure the file is the old one.
Result<Written> atomic_write_bytes_with_mode(FileSystem& files, const Path& path,
                                             std::string_view bytes, Access access);

// Renames, and flushes the target's directory. A failure means that nothing was renamed.
Result<Written> rename_and_flush(FileSystem& files, const Path& from, const Path& to);

// For what must last before anything else may change, such as a copy that a later step relies on:
// a change that may not last is a failure, though it has been made.
Result<> require_flushed(Result<Written> written);

Result<FileContents> read_optional_file(FileSystem& files, const Path& path);

// Without contents the file is removed, and one that is missing already is no error.
Result<Written> write_or_remove_file(FileSystem& files, const Path& path,
                                     const FileContents& contents, Access access);

Result<> set_owner_only_directory_permissions(FileSystem& files, const Path& path);

}  // namespace orvana
