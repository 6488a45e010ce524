#pragma once

#include <optional>
#include <string_view>

#include "base/atomic_files.h"
#include "base/file_system.h"
#include "base/result.h"
#include "config/persisted_config.h"

// The settings file and its ".bak" copy, which holds the last content known to be good. A damaged
// file is never overwritten before it has been copied aside. Callers keep saves from overlapping.

namespace orvana {

// The user's own Codex home, inside their home directory.
inline constexpr std::string_view kPersonalCodexHomeName = ".codex";

// The file's record, else the backup's (the file is then repaired from it), else the defaults. The
// record's `config_notice` tells when the load was not clean.
PersistedConfig load_persisted_config(FileSystem& files, const Path& path,
                                      const std::optional<Path>& user_home);

// The settings file is written last, so a failure leaves it as it was. The backups lie beside it,
// so the answer of that last write tells of all of them. A record loaded while the file could not
// be read is refused: the file may still hold what the user set.
Result<Written> save_persisted_config(FileSystem& files, const Path& path,
                                      const PersistedConfig& config);

// Before the dedicated relay home existed, a bound key lived in the personal home. Such a record
// gets that home as its custom one. Without a known `user_home` it waits for a later start.
void migrate_codex_home_layout(PersistedConfig& config, const std::optional<Path>& user_home);

}  // namespace orvana
