#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"
#include "codex_config/captured_home.h"
#include "codex_config/context.h"
#include "codex_config/layout.h"

// A snapshot is a private directory with copies of a home's managed files and a manifest of their
// hashes. A finished one is never changed or removed. Callers hold the write lock.

namespace orvana {

struct ValidSnapshot {
  ManagedContents contents;
  // Made by an earlier version, without a manifest: nothing proves that it is whole.
  bool legacy = false;
};

// The snapshot appears whole or not at all, never over another one, and is on the disk on return.
Result<> write_snapshot_directory(FileSystem& files, const Path& target,
                                  const ManagedContents& contents);

// The secrets of its auth.json are held by the context's filter, as they are read.
Result<ValidSnapshot> validate_snapshot(const CodexContext& context, const Path& directory);

// Removes the snapshots that other processes began in the backups directory and never finished,
// unless `is_running` says that the process is still there.
void remove_leftover_snapshot_directories(FileSystem& files, const Path& backups,
                                          const std::function<bool(int64_t process)>& is_running);

// What comes before every switch to the relay: the official snapshot, if the home is `untracked`
// and still has its own configuration, and a numbered backup, whose name is the result. Refuses
// when a later restore would bring back a damaged or an outdated official snapshot.
Result<std::string> snapshot_backups(const CodexContext& context, const CapturedHome& home,
                                     bool untracked);

}  // namespace orvana
