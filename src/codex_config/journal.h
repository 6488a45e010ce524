#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "base/result.h"
#include "codex_config/context.h"
#include "codex_config/transaction.h"

// A journal is a directory with a copy of every file that a transaction is about to replace, and
// transaction.json, which lists them. A journal is complete only with its list, and then it has
// every copy; only a complete one is ever named.

namespace orvana {

// `undo` has, for each of the `steps`, the step that would take it back. Gives the journal's
// directory, once all of it is on the disk.
Result<Path> persist_transaction_journal(const CodexContext& context, const Path& backups,
                                         std::span<const FileUpdate> steps,
                                         std::span<const FileUpdate> undo);

IoResult<> remove_transaction_journal(FileSystem& files, const Path& journal);

// Removes the journals that a killed process left unfinished: those that it was filling or
// removing, and those of earlier versions that lack their list but hold nothing except copies. A
// journal that holds anything else is left to its owner.
void remove_unfinished_journals(FileSystem& files, const Path& backups,
                                const std::function<bool(int64_t process)>& is_running);

// Settles the journals that ended transactions have left in the home and beside its bound key,
// newest first, as a database replays its hot journal: one whose every target holds what it wrote
// is removed, and in one that stopped before that, each target is put back as it was, auth.json
// kept away while config.toml goes back. Only what is provably the transaction's own is written:
// at the first target that holds neither what the transaction wrote nor what it found, nothing of
// that journal is touched, and the message names the file and says what to do. The caller holds
// the home's write lock, so that no journal of a running transaction is among them.
Result<> roll_back_interrupted_changes(const CodexContext& context, const Path& home);

}  // namespace orvana
