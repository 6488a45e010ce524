#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/file_system.h"
#include "os/exclusive_rename.h"

namespace orvana {

// What makes a directory a skill.
inline constexpr char kSkillFile[] = "SKILL.md";

inline constexpr size_t kMiB = 1024 * 1024;
// A ZIP file, wherever it comes from.
inline constexpr size_t kMaxPackageBytes = 32 * kMiB;
// One file of a skill, and all of them together.
inline constexpr size_t kMaxSkillFileBytes = 16 * kMiB;
inline constexpr size_t kMaxSkillTreeBytes = 128 * kMiB;
// A SKILL.md or a _meta.json.
inline constexpr size_t kMaxSkillTextBytes = kMiB;

// The file system under the installer's rules: a path is absolute and leads through no link and no
// "..", only regular files are read and never without a limit, and whatever is created is new and
// its owner's alone. A check and the use that follows it are separate steps.
class InstallerFiles {
 public:
  enum class Missing { kRefuse, kCreate };

  // Each of `own_folders` is resolved now, links and all, as far as it exists, and the rules apply
  // below that. They are the folders of the application's own, whatever dotfile manager placed
  // them.
  InstallerFiles(FileSystem& system, ExclusiveRename rename,
                 const std::vector<Path>& own_folders = {});

  // For a path that was checked already, or that the rules do not apply to.
  FileSystem& unchecked() const { return system_; }

  // The canonical form of a chain of real directories. The only links that it may lead through are
  // those from /var, /tmp and /etc into /private, and those up to an own folder.
  Result<Path> directory(const Path& path, Missing missing = Missing::kRefuse) const;
  // Creates it in a parent that exists.
  Result<> private_directory(const Path& path) const;
  // Fails when anything is at `to`.
  Result<> rename_directory(const Path& from, const Path& to) const;

  // Succeeds for a regular file that can be opened.
  Result<> regular_file(const Path& path) const;
  Result<std::string> read_bytes(const Path& path, size_t limit) const;
  // The same, of a file that must be UTF-8.
  Result<std::string> read_text(const Path& path, size_t limit) const;
  // Its SHA-256. Only for a path that a walk has just found to be a regular file.
  Result<std::string> hash_file(const Path& path) const;

  Result<OutputFile> new_file(const Path& path) const;
  // Of the source's mode the copy keeps the owner's right to execute.
  Result<> copy_file(const Path& source, const Path& destination, size_t limit) const;

 private:
  Result<> check_directory(const Path& path, Missing missing) const;
  // The resolved own folder that `path` lies in, if any, and the rest of the path.
  std::pair<Path, Path> split_at_own_folder(const Path& path) const;
  Result<FileStatus> regular_status(const Path& path) const;
  Result<> check_opens(const Path& path) const;
  Result<std::string> read_within(const Path& path, size_t limit) const;

  struct OwnFolder {
    Path path;
    // Of its deepest part that existed; `missing` is the rest of it, which may be empty.
    Path resolved;
    Path missing;
  };

  FileSystem& system_;
  ExclusiveRename rename_;
  // The longest first.
  std::vector<OwnFolder> own_folders_;
};

// The path as text, provided that it is UTF-8.
Result<std::string> path_string(const Path& path);

// Without "." components and without repeated or trailing separators, so that two spellings of one
// path compare equal.
Path plain_path(const Path& path);

}  // namespace orvana
