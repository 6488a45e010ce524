#pragma once

#include <optional>
#include <string>

#include "base/crypto.h"
#include "codex_config/layout.h"

namespace orvana {

// The SHA-256 of each managed file; absent for a file that does not exist.
using ManagedHashes = PerManagedFile<std::optional<std::string>>;

inline ManagedHashes hashes_of(const ManagedContents& contents) {
  ManagedHashes hashes;
  for (const ManagedFile file : kManagedFiles) {
    if (contents[file]) hashes[file] = sha256_hex(*contents[file]);
  }
  return hashes;
}

// The hashes as fields of a record.
void hash_fields(auto& hashes, auto&& field) {
  field("config_sha256", hashes[kConfigFile]);
  field("auth_sha256", hashes[kAuthFile]);
  field("catalog_sha256", hashes[kCatalogFile]);
}

}  // namespace orvana
