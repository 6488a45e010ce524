#pragma once

#include <functional>
#include <system_error>

#include "base/file_system.h"

namespace orvana {

// Renames in one step that fails when anything is at `to`, even an empty directory.
IoResult<> rename_exclusively(const Path& from, const Path& to);

// What code that needs it is handed, so that a test can break it like any other file operation.
using ExclusiveRename = std::function<IoResult<>(const Path& from, const Path& to)>;

// Swaps the names of two items that both exist, in one step. `is_unsupported` tells a failure of
// a platform or a file system that has no such step, after which nothing has changed.
IoResult<> exchange_paths(const Path& first, const Path& second);
bool is_unsupported(const std::error_code& error);

using PathExchange = std::function<IoResult<>(const Path& first, const Path& second)>;

}  // namespace orvana
