#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/clock.h"
#include "remote_artifact/workspace_paths.h"

// Finding out which files a turn has written. What cannot be read is passed over.

namespace orvana {

// The regular files of a workspace and of two levels below it, at most 2,000. Links, hidden entries
// and build directories are left out.
struct WorkspaceSnapshot {
  struct File {
    // Relative to the workspace.
    std::string path;
    uint64_t size;
    std::chrono::nanoseconds modified;
  };

  Path workspace;
  UnixSeconds taken_at = 0;
  // In the order in which the system lists them.
  std::vector<File> files;
};

WorkspaceSnapshot capture_workspace_snapshot(const CodexContext& context, const Path& workspace);

// The files that the turn `reported` (absolute, or relative to the workspace) and those that are
// new or differ since `before`: each once, newest first, and only those that the guard admits.
std::vector<WorkspaceFile> detect_changed_files(const CodexContext& context,
                                                const WorkspaceSnapshot& before,
                                                std::span<const std::string> reported);

}  // namespace orvana
