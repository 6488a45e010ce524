#pragma once

#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "base/guarded.h"
#include "codex_app/replacement.h"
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

// Makes the pending update ready to take the place of the bundle that holds the running program,
// or else of the program itself, once it has been downloaded, its signature verified, and the new
// program has run here and named the feed's version. Remote tasks are held back only while it is
// unpacked. False, and nothing is changed, while remote tasks run. After true no task is admitted
// any more, and the caller restarts as the new program (`HandedOverUpdate`), which is put in place
// once it is up; after a failure everything is as it was.
Result<bool> install_pending_update(const SelfUpdateContext& context,
                                    const ProgressReporter& report, std::stop_token stop);

// The update that this process's program has handed over to, found by the process's id: before
// the restart by the old program, which starts the new one from where it was unpacked; after it by
// the new one, which puts itself in place once it is up. The old one stays in place until then.
class HandedOverUpdate {
 public:
  // `executable` is the running program, through no link.
  static std::optional<HandedOverUpdate> find(FileSystem& files, const Path& journal,
                                              const Path& executable);

  // The new program, where it was unpacked.
  Path program() const;
  // The file that the new program makes once it is up.
  Path up_mark() const { return replacement_.up_mark(); }
  // The running program as it is named once the update is in place.
  Path executable() const;
  // Marks the new program up and puts it in place; the old one goes.
  Result<> finish() { return replacement_.commit_tried(); }

 private:
  HandedOverUpdate(Replacement replacement, Path executable)
      : replacement_(std::move(replacement)), executable_(std::move(executable)) {}

  Replacement replacement_;
  Path executable_;
};

}  // namespace orvana
