#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "codex_config/context.h"

// What a turn did to the workspace. A walk follows no link, and is bounded in depth and in files.

namespace orvana {

// The workspace and the two levels of directories below it.
inline constexpr int kWalkedLevels = 3;

// Hidden files, and the directories of builds and dependencies.
bool is_skipped_name(std::string_view name);
bool is_image_extension(const Path& path);

struct WorkspaceSnapshot {
  struct Stamp {
    uint64_t size;
    std::chrono::nanoseconds modified;

    bool operator==(const Stamp&) const = default;
  };

  std::unordered_map<std::string, Stamp> files;
  std::chrono::seconds taken_at;
};

WorkspaceSnapshot capture_workspace_snapshot(const CodexContext& context, const Path& workspace);

// The files that were reported or differ from the snapshot, newest first. Each has passed
// `guard_workspace_file`.
std::vector<Path> detect_changed_files(const CodexContext& context, const Path& workspace,
                                       const WorkspaceSnapshot& before,
                                       const std::vector<std::string>& reported);

}  // namespace orvana
