#pragma once

#include <span>
#include <vector>

#include "base/atomic_files.h"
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

// A transaction whose every write has landed. What could not be confirmed after that, the check of
// the files or the removal of the journal, is `unconfirmed`: the home has changed all the same.
struct Applied {
  std::optional<std::string> unconfirmed;
};

// For a caller that answers only success or failure: an unconfirmed change is a failure that says
// that the home has changed.
Result<> require_confirmed(const Applied& applied);

// Fails at the first file that is not, byte for byte, as its state says.
Result<> check_file_states(FileSystem& files, std::span<const FileState> states);

// Takes the steps from last to first and gathers their failures, but stops at the first credential
// file that it cannot put back.
Result<> rollback_file_states(FileSystem& files, std::span<const FileUpdate> undo);

// Applies the updates in order, for as long as `expected` holds. The caller has the write lock.
//
// The old contents are first flushed to a journal among the backups beside the first target. After
// a failure they are put back, last first, unless someone else has touched a written file. The
// journal stays whenever the files may be mixed, and the message then names it; the next start, or
// the next change of the home, settles it (`roll_back_interrupted_changes`). A write whose
// directory could not be flushed has been made, and the transaction goes on.
//
// A crash can stop at any step, so every step must leave a safe home. Codex sends what auth.json
// holds to the provider that config.toml beside it names. Where both of them change, auth.json is
// therefore removed before the first of the two is written, and gets its new contents only after
// config.toml, so that no credential ever stands beside a provider that does not own it; the
// journal and a rollback take the same steps, the other way round. Order the other updates alike.
Result<Applied> apply_checked_file_transaction(const CodexContext& context,
                                               std::span<const FileUpdate> updates,
                                               std::vector<FileState> expected);

}  // namespace orvana
