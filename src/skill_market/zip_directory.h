#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "base/result.h"
#include "skill_market/package_paths.h"
#include "skill_market/records.h"

// The structure of a ZIP archive that is held in memory. Every view points into that archive.

namespace orvana {

// What the central directory says of an entry. Neither a local header nor an extra field can give
// it another name.
struct ZipEntry {
  // It has passed the rules of `PathRegistry`.
  std::string_view path;
  PathRegistry::Kind kind;
  bool is_encrypted;
  // With the file's type. 0 when the archive was made on a system without modes.
  mode_t unix_mode;
  uint16_t method;
  uint32_t crc;
  uint64_t size;
  uint64_t packed_size;
  uint64_t header_offset;
};

struct ZipDirectory {
  std::vector<ZipEntry> entries;
  std::string_view comment;
  // All that comes before the central directory.
  std::string_view body;

  // The entry's content as it is stored.
  Result<std::string_view> packed_content(const ZipEntry& entry) const;
};

// Reads the central directory, and refuses an archive that is spanned or cut, that contradicts
// itself, that has too many entries or an unsafe path, or after whose end anything follows that
// `source` is not known to send.
Result<ZipDirectory> zip_directory_check(std::string_view archive, SkillSource source);

}  // namespace orvana
