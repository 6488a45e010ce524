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

// `undo` has, for each update, the step that would take it back. Gives the journal's directory,
// once all of it is on the disk.
Result<Path> persist_transaction_journal(const CodexContext& context, const Path& backups,
                                         std::span<const FileUpdate> undo);

IoResult<> remove_transaction_journal(FileSystem& files, const Path& journal);

// Removes the journals that a killed process left unfinished: those that it was filling or
// removing, and those of earlier versions that lack their list but hold nothing except copies. A
// journal that holds anything else is left to its owner.
void remove_unfinished_journals(FileSystem& files, const Path& backups,
                                const std::function<bool(int64_t process)>& is_running);

// The refusal of a home whose files are not as its records say. A journal there means that a change
// was cut short, which is then the reason, and not the user's edit.
std::unexpected<std::string> refuse_changed_home(FileSystem& files, const Path& home,
                                                 std::string_view message);

}  // namespace orvana
