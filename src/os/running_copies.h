#pragma once

#include <stop_token>
#include <vector>

#include <sys/types.h>

#include "base/file_system.h"

namespace orvana {

// This user's processes that were started by exactly this path, or by the one that it resolves to.
// One that only has the same name, or has the path among its arguments, is not among them. `pgrep`
// is taken from `tools_directory`, else from PATH.
Result<std::vector<pid_t>> find_running_copies(FileSystem& files, const Path& tools_directory,
                                               const Path& executable, std::stop_token stop);

// Asks the process to end, and does not wait.
void ask_to_quit(pid_t process);

// Whether a process of this id exists, whoever's it is.
bool process_exists(int64_t process);

}  // namespace orvana
