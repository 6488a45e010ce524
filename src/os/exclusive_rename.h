#pragma once

#include <functional>

#include "base/file_system.h"

namespace orvana {

// Renames in one step that fails when anything is at `to`, even an empty directory.
IoResult<> rename_exclusively(const Path& from, const Path& to);

// What code that needs it is handed, so that a test can break it like any other file operation.
using ExclusiveRename = std::function<IoResult<>(const Path& from, const Path& to)>;

}  // namespace orvana
