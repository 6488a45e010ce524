#pragma once

#include <string_view>

#include "base/clock.h"
#include "base/file_system.h"
#include "base/result.h"

// What journals and snapshots are both made with.

namespace orvana {

// Creates what is missing of the chain, and makes the directory's own entry last.
IoResult<> create_lasting_directory(FileSystem& files, const Path& directory);

// "<prefix><now>-<number>" in `directory`. Numbers start again with the process, so one that a run
// in the same second has used is passed over.
Path next_free_name(FileSystem& files, const Path& directory, std::string_view prefix,
                    UnixSeconds now);

// A directory in `directory` that is filled before it is renamed into place:
// "<prefix><pid>-<number>". `remove_leftover_directories` clears those of ended processes.
Path temporary_directory_for(const Path& directory, std::string_view prefix);

// Writes a file and reads it back. `subject` names the copy in the messages, with the spaces that
// it needs beside Chinese text.
Result<> write_verified_copy(FileSystem& files, const Path& path, std::string_view bytes,
                             Access access, std::string_view subject);

}  // namespace orvana
