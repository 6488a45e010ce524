/*
 * Cleans each known home in two places, the home itself and the folder of its bound relay key, and
 * then the backups folder that belongs to each of the two.
 */
#include "codex_config/leftovers.h"

#include <vector>

#include "base/atomic_files.h"
#include "codex_config/homes.h"
#include "codex_config/journal.h"
#include "codex_config/layout.h"
#include "codex_config/snapshots.h"

namespace orvana {

void remove_leftovers_in_codex_homes(const CodexContext& context, CustomHome custom,
                                     const std::function<bool(int64_t process)>& is_running) {
  FileSystem& files = context.files;
  for (const Path& home : known_codex_homes(context, custom)) {
    // The key's path ends in auth.json, so its parent is `.orvana-backups/relay-snapshot`, whose
    // own journals lie one level deeper in another `.orvana-backups`.
    const Path bound_key = relay_key_path(home).parent_path();
    remove_leftover_temporary_files(files, home, is_running);
    remove_leftover_temporary_files(files, bound_key, is_running);
    // The bound key's own transactions keep their journals beside it.
    for (const Path& backups : {backups_path(home), backups_path(bound_key)}) {
      remove_leftover_snapshot_directories(files, backups, is_running);
      remove_leftover_temporary_files(files, backups, is_running);
      remove_unfinished_journals(files, backups, is_running);
    }
  }
}

}  // namespace orvana
