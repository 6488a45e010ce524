#pragma once

#include <span>
#include <vector>

#include "base/files.h"
#include "base/result.h"
#include "codex_config/context.h"

namespace orvana {

struct FileState {
  Path path;
  FileContents contents;
};

struct FileUpdate {
  Path path;
  // Absent removes the file.
  FileContents contents;
  Access access;
};

// Fails at the first file that is not, byte for byte, as its state says.
Result<> check_file_states(FileSystem& files, std::span<const FileState> states);

// Applies the updates in order, for as long as `expected` holds. The caller has the write lock.
//
// The old contents are first flushed to a journal among the backups beside the first target. After
// a failure they are put back, last first, unless someone else has touched a written file. The
// journal stays whenever the files may be mixed, and the message then names it; only a person ever
// reads it (docs/recovery.md).
//
// A crash can stop at any step, so order the updates such that every step leaves a safe home: the
// relay's config.toml must never stand beside the user's own auth.json.
Result<> apply_checked_file_transaction(const CodexContext& context,
                                        std::span<const FileUpdate> updates,
                                        std::vector<FileState> expected);

}  // namespace orvana
