#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "codex_i18n/flag_cache.h"
#include "codex_i18n/local_storage.h"

// Turning the cached flags on, and back to what they were.

namespace orvana {

// orvana-i18n-state.json. It lies beside the database, so that it goes when Codex's data is wiped.
struct SeedingState {
  // The items whose flags are known to have been turned on.
  uint64_t entry_count = 0;
  // Of the Codex app at that time.
  std::optional<std::string> app_version;
  // By the item's key in hexadecimal.
  std::map<std::string, FlagValues> earlier_values;

  bool operator==(const SeedingState&) const = default;

  static void fields(auto& self, auto&& field) {
    field("entry_count", self.entry_count);
    field("app_version", self.app_version);
    field("earlier_values", self.earlier_values);
  }
};

class FlagSeeder {
 public:
  // `directory` is the database's.
  FlagSeeder(FileSystem& files, const Path& directory)
      : files_(files), state_path_(directory.parent_path() / "orvana-i18n-state.json") {}

  // Without a file it is the empty state. A damaged one is a failure, and is never overwritten.
  Result<SeedingState> read_state() const;

  // Turns every flag on, after noting what it was. Fails when there is none.
  Result<> seed(std::optional<LocalStorage>& storage,
                const std::optional<std::string>& app_version) const;
  // Puts back the noted flags that are still on, and forgets them.
  Result<> restore(std::optional<LocalStorage>& storage) const;

 private:
  Result<> write_state(const SeedingState& state) const;

  FileSystem& files_;
  const Path state_path_;
};

}  // namespace orvana
