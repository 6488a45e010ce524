#include "remote_artifact/changed_files.h"

#include <map>
#include <ranges>
#include <set>

#include "base/text.h"
#include "remote_artifact/workspace_paths.h"

namespace orvana {
namespace {

constexpr size_t kMaxFiles = 2000;

void walk_snapshot(FileSystem& files, const Path& directory, int depth,
                   WorkspaceSnapshot& snapshot) {
  if (depth == kWalkedLevels) return;
  const auto visit = [&](const std::string& name) {
    if (is_skipped_name(name)) return true;
    const Path path = directory / name;
    const auto status = files.status(path, Links::kKeep);
    if (status && status->kind == FileStatus::Kind::kFile) {
      snapshot.files[path.native()] = {status->size, status->modified};
    } else if (status && status->kind == FileStatus::Kind::kDirectory) {
      walk_snapshot(files, path, depth + 1, snapshot);
    }
    return snapshot.files.size() < kMaxFiles;
  };
  files.scan(directory, visit).ignore();
}

bool has_changed(const WorkspaceSnapshot& before, const std::string& path,
                 WorkspaceSnapshot::Stamp stamp) {
  const auto known = before.files.find(path);
  if (known != before.files.end()) return known->second != stamp;
  // A full snapshot lacks old files too, and they come into view when others are deleted.
  return before.files.size() < kMaxFiles || stamp.modified >= before.taken_at;
}

}  // namespace

bool is_skipped_name(std::string_view name) {
  return name.starts_with('.') || name == "venv" || name == "target" || name == "node_modules" ||
         name == "__pycache__";
}

bool is_image_extension(const Path& path) {
  return is_one_of(lower_extension(path), "png jpg jpeg gif webp");
}

WorkspaceSnapshot capture_workspace_snapshot(const CodexContext& context, const Path& workspace) {
  WorkspaceSnapshot snapshot{.taken_at = std::chrono::seconds(context.clock())};
  walk_snapshot(context.files, workspace, 0, snapshot);
  return snapshot;
}

std::vector<Path> detect_changed_files(const CodexContext& context, const Path& workspace,
                                       const WorkspaceSnapshot& before,
                                       const std::vector<std::string>& reported) {
  std::set<Path> taken;
  std::multimap<std::chrono::nanoseconds, Path, std::greater<>> by_time;
  const auto take = [&](const Path& candidate) {
    const auto path = guard_workspace_file(context, workspace, candidate);
    if (!path || !taken.insert(*path).second) return;
    if (const auto status = context.files.status(*path, Links::kKeep))
      by_time.emplace(status->modified, *path);
  };
  for (const std::string& path : reported) take(workspace / trim(path));
  const WorkspaceSnapshot after = capture_workspace_snapshot(context, workspace);
  for (const auto& [path, stamp] : after.files) {
    if (has_changed(before, path, stamp)) take(path);
  }
  const auto paths = std::views::values(by_time);
  return {paths.begin(), paths.end()};
}

}  // namespace orvana
