/*
 * Finds what a turn has changed by comparing two walks of the workspace, one made before the turn
 * and one made now. To those differences it adds the paths that the turn itself reported, passes
 * both through `WorkspaceFile::admit`, and orders the result by modification time. A deleted file
 * does not show up, since only files that exist now are looked at.
 */
#include "remote_artifact/changed_files.h"

#include <functional>
#include <map>
#include <set>
#include <unordered_map>

#include "base/text.h"
#include "remote_artifact/file_kinds.h"

namespace orvana {
namespace {

using std::chrono::nanoseconds;

constexpr size_t kMaxSnapshotFiles = 2000;

bool is_full(const WorkspaceSnapshot& snapshot) {
  return snapshot.files.size() >= kMaxSnapshotFiles;
}

// `prefix` is the directory's relative path with a final "/", or empty for the workspace itself.
IoResult<> walk_snapshot(FileSystem& files, const std::string& prefix, int depth,
                         WorkspaceSnapshot& snapshot) {
  using enum FileStatus::Kind;
  // The workspace is depth 0, so with three levels the files of `a/b/` are taken and `a/b/c/` is
  // not opened.
  if (depth == kSearchedLevels) return {};
  DirectoryReader directory = TRY(files.open_directory(snapshot.workspace / prefix));
  while (!is_full(snapshot)) {
    const auto entry = TRY(directory.next());
    if (!entry) break;
    if (is_skipped_name(entry->name)) continue;
    if (entry->kind == kDirectory) {
      // A subdirectory that cannot be read must not end the walk of its parent, so its error is
      // dropped; what it gathered before failing stays.
      walk_snapshot(files, prefix + entry->name + '/', depth + 1, snapshot).ignore();
    }
    if (entry->kind != kFile) continue;
    if (const auto status = directory.status(entry->name)) {
      snapshot.files.push_back({prefix + entry->name, status->size, status->modified});
    }
  }
  return {};
}

std::vector<WorkspaceSnapshot::File> changes_since(const CodexContext& context,
                                                   const WorkspaceSnapshot& before) {
  std::unordered_map<std::string_view, const WorkspaceSnapshot::File*> known(before.files.size());
  // The keys are views into the paths of `before`, which must stay unchanged while `known` is in
  // use.
  for (const auto& file : before.files) known.emplace(file.path, &file);

  auto files = capture_workspace_snapshot(context, before.workspace).files;
  std::erase_if(files, [&](const WorkspaceSnapshot::File& file) {
    const auto found = known.find(file.path);
    // A file that a full snapshot lacks need not be new: any deletion makes room for an old one.
    if (found == known.end()) {
      // If a full snapshot was taken at second 100, an unknown file modified at 90 is dropped and
      // one modified at 100.5 is kept.
      return is_full(before) && file.modified < std::chrono::seconds(before.taken_at);
    }
    // A changed size or time is enough, even when the new time is the older one.
    return found->second->size == file.size && found->second->modified == file.modified;
  });
  return files;
}

}  // namespace

WorkspaceSnapshot capture_workspace_snapshot(const CodexContext& context, const Path& workspace) {
  // The time is read before the walk, so a file written while the walk runs is not older than
  // `taken_at`.
  WorkspaceSnapshot snapshot{.workspace = workspace, .taken_at = context.clock()};
  walk_snapshot(context.files, "", 0, snapshot).ignore();
  return snapshot;
}

std::vector<WorkspaceFile> detect_changed_files(const CodexContext& context,
                                                const WorkspaceSnapshot& before,
                                                std::span<const std::string> reported) {
  // Files of equal times stay in the order in which they were added.
  std::multimap<nanoseconds, WorkspaceFile, std::greater<>> newest_first;
  std::set<Path> taken;
  const auto add = [&](std::string_view path, nanoseconds modified) {
    // Duplicates are recognised by the admitted path, so a file that was reported and also found
    // by the walk is listed once, with the time of its first adding.
    auto file = WorkspaceFile::admit(context, before.workspace, before.workspace / path);
    if (file && taken.insert(file->path()).second) newest_first.emplace(modified, *std::move(file));
  };

  for (const std::string& path : reported) {
    // A reported path that no longer exists has no status and is skipped.
    const auto status = context.files.status(before.workspace / trim(path), Links::kFollow);
    if (status) add(trim(path), status->modified);
  }
  for (const auto& file : changes_since(context, before)) add(file.path, file.modified);

  std::vector<WorkspaceFile> changed;
  for (auto& entry : newest_first) changed.push_back(std::move(entry.second));
  return changed;
}

}  // namespace orvana
