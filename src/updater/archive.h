#pragma once

#include <cstdint>
#include <stop_token>
#include <string_view>

#include "base/file_system.h"

namespace orvana {

// Unpacks a gzip-compressed tar into an empty directory, and returns the path of its one top-level
// item. It may hold files, directories and symbolic links, none of which leaves that item, and no
// more than `max_bytes` in all. After a failure the directory may hold a part of it.
Result<Path> unpack_update(FileSystem& files, std::string_view package, const Path& directory,
                           uint64_t max_bytes, std::stop_token stop);

}  // namespace orvana
