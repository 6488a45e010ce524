/*
 * Measures a directory tree as a Manifest, and copies or deletes trees only by comparison with
 * one. TreeWalk does the measuring for manifest(). copy_tree measures its result against what was
 * expected and, after a failure, hands a partial copy to remove_tree only if all of it was
 * expected. remove_tree measures once more before it deletes, so both rest on the walk refusing
 * links and special files.
 */
#include "skill_market/skill_tree.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace orvana {
namespace {

// The paths of the largest package, and a little for the directory that it is staged in.
constexpr size_t kMaxTreeEntries = 8194;

// Whether the path is one of the directories, or lies in one.
bool is_within(std::string_view path, const RelativePaths& directories) {
  // Tries each leading directory and then the path itself: for "a/b/c" that is "a", "a/b" and
  // "a/b/c". Whole components are compared, so "ab/c" does not lie in "a".
  for (size_t end = path.find('/'); end != path.npos; end = path.find('/', end + 1)) {
    if (directories.contains(path.substr(0, end))) return true;
  }
  return directories.contains(path);
}

// Keeps its own stack of directories, so deep nesting does not deepen the call stack. The order of
// the visits does not matter, because the manifest's containers are sorted.
class TreeWalk {
 public:
  TreeWalk(const InstallerFiles& files, const Path& root) : files_(files), root_(root) {}

  Result<Manifest> run() && {
    while (!unread_.empty()) {
      const std::string prefix = std::move(unread_.back());
      unread_.pop_back();
      // Read as it goes, so that the limits hold for a directory of any size.
      DirectoryReader directory =
          TRY(files_.unchecked().open_directory(root_ / prefix).context("扫描技能目录失败: {}"));
      while (const auto entry = TRY(directory.next().context("{}"))) {
        TRY(add(TRY(path_string(prefix + entry->name))));
      }
    }
    return std::move(tree_);
  }

 private:
  Result<> add(const std::string& relative) {
    const Path path = root_ / relative;
    // The link itself has to be seen, not its target, or the refusal below would never apply.
    const FileStatus status = TRY(files_.unchecked().status(path, Links::kKeep).context("{}"));
    switch (status.kind) {
      case FileStatus::Kind::kLink:
        return fail("技能目录含符号链接，已停止操作");
      case FileStatus::Kind::kOther:
        return fail("技能目录含特殊文件，已停止操作");
      case FileStatus::Kind::kDirectory:
        tree_.directories.insert(relative);
        unread_.push_back(relative + '/');
        break;
      case FileStatus::Kind::kFile:
        // Added up before the file is hashed, so a tree that is too large is refused without
        // reading the file that exceeds the limit.
        bytes_ += status.size;
        if (bytes_ > kMaxSkillTreeBytes) return fail("技能总大小超出限制");
        // Only the owner's execute bit counts as the mode; other permissions are not recorded.
        if (status.permissions & S_IXUSR) tree_.executable_files.insert(relative);
        tree_.files.emplace(relative, TRY(files_.hash_file(path)));
    }
    if (tree_.directories.size() + tree_.files.size() > kMaxTreeEntries) {
      return fail("技能文件数量超出限制");
    }
    return {};
  }

  const InstallerFiles& files_;
  const Path& root_;
  // Directories, each as the prefix of its entries.
  std::vector<std::string> unread_ = {""};
  uint64_t bytes_ = 0;
  Manifest tree_;
};

Result<> fill_copy(const InstallerFiles& files, const Path& source, const Path& destination,
                   const Manifest& expected) {
  // In sorted order a parent comes before its children, as "a" does before "a/b", so it exists
  // when they are made.
  for (const std::string& path : expected.directories) {
    TRY(files.private_directory(destination / path));
  }
  for (const auto& [path, digest] : expected.files) {
    TRY(files.copy_file(source / path, destination / path, kMaxSkillFileBytes));
  }
  // Also catches a source that changed after it was measured, since the digests would differ.
  if (TRY(manifest(files, destination)) != expected) return fail("复制技能后内容校验失败");
  return {};
}

}  // namespace

bool is_part_of(const Manifest& part, const Manifest& whole) {
  // Asked in both directions: a file that is executable only in the whole is a difference too,
  // which a search for the part's executables alone would miss.
  const auto has_same_mode = [&](const auto& file) {
    return part.executable_files.contains(file.first) ==
           whole.executable_files.contains(file.first);
  };
  return std::ranges::includes(whole.directories, part.directories) &&
         std::ranges::includes(whole.files, part.files) &&
         std::ranges::all_of(part.files, has_same_mode);
}

// With the prefix "skills/pdf/" the file "skills/pdf/docs/a.md" becomes "docs/a.md", and excluding
// "docs" drops it. The directory "skills/pdf" itself is not listed, as it lacks the final slash.
Manifest Manifest::part(std::string_view prefix, const RelativePaths& excluded) const {
  const auto inner_path = [&](std::string_view path) -> std::optional<std::string_view> {
    if (!path.starts_with(prefix)) return std::nullopt;
    path.remove_prefix(prefix.size());
    if (is_within(path, excluded)) return std::nullopt;
    return path;
  };
  Manifest result;
  for (const auto& [path, digest] : files) {
    const auto inner = inner_path(path);
    if (!inner) continue;
    result.files.emplace(*inner, digest);
    if (executable_files.contains(path)) result.executable_files.emplace(*inner);
  }
  for (const std::string& path : directories) {
    if (const auto inner = inner_path(path)) result.directories.emplace(*inner);
  }
  return result;
}

Result<Manifest> manifest(const InstallerFiles& files, const Path& root) {
  // The walk takes the status only of what lies below the root, so the root has its own check
  // first.
  TRY(files.directory(root));
  return TreeWalk(files, root).run();
}

Result<> copy_tree(const InstallerFiles& files, const Path& source, const Path& destination,
                   const Manifest& expected) {
  // A failure here returns before the cleanup, so whatever is at the destination stays.
  TRY(files.private_directory(destination));
  auto copied = fill_copy(files, source, destination, expected);
  if (!copied) {
    const auto partial = manifest(files, destination);
    // A file cut short has another digest than expected, so such a copy is left in place.
    if (partial && is_part_of(*partial, expected)) {
      // The caller gets the error of the copy, not that of the cleanup.
      remove_tree(files, destination, *partial).ignore();
    }
  }
  return copied;
}

Result<> remove_tree(const InstallerFiles& files, const Path& root, const Manifest& expected) {
  // Has to come before the first deletion. A failure further down leaves a smaller tree, which no
  // longer equals expected, so another call needs a manifest of what is left.
  if (TRY(manifest(files, root)) != expected) return fail("目录已被修改，未删除任何内容");

  FileSystem& system = files.unchecked();
  for (const auto& [path, digest] : expected.files) {
    TRY(system.remove_file(root / path).context("清理技能文件失败: {}"));
  }
  // Backwards, so that "a/b" goes before "a": a directory has to be empty to be removed, which is
  // also why the files went first.
  for (auto path = expected.directories.rbegin(); path != expected.directories.rend(); ++path) {
    TRY(system.remove_directory(root / *path).context("清理技能目录失败: {}"));
  }
  return system.remove_directory(root).context("清理技能根目录失败: {}");
}

}  // namespace orvana
