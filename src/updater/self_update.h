#pragma once

#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "base/guarded.h"
#include "task_activity/task_activity.h"
#include "updater/feed.h"

namespace orvana {

// The update that the last check found.
struct PendingUpdateState : Guarded<std::optional<LauncherUpdate>> {
  PendingUpdateState() : Guarded("更新状态不可用") {}
};

struct SelfUpdateContext {
  FileSystem& files;
  TaskActivity& task_activity;
  PendingUpdateState& pending;
  // Held while an update runs, from the download on.
  std::mutex& installing;
  // The file that every copy of the application on this account locks while it updates, after
  // `installing`. None where there is nowhere to keep it.
  std::optional<Path> copies_lock;
  // Where the update notes its workspace, for `finish_noted_workspaces`.
  Path journal;
  DownloadSettings settings;
  // The Base64 of a minisign public key file.
  std::string public_key;
  // The running program, through no link.
  Path executable;
};

// Puts the pending update in the place of the bundle that holds the running program, or else of the
// program itself, once it has been downloaded, its signature verified, and the new program has run
// here and named the feed's version. Remote tasks are held back only while it is unpacked and
// swapped in. False, and nothing is changed, while remote tasks run. After true no task is
// admitted any more, and the caller restarts; after a failure everything is as it was.
Result<bool> install_pending_update(const SelfUpdateContext& context,
                                    const ProgressReporter& report, std::stop_token stop);

}  // namespace orvana
