#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/record.h"
#include "base/result.h"
#include "codex_config/captured_home.h"
#include "codex_config/hashes.h"

// A state record remembers the managed files as the application last left them. When they no longer
// match it, someone has edited them since, and the writers refuse rather than overwrite that.

namespace orvana {

// The format of every state record.
struct ActiveConfigState {
  uint32_t version = 1;
  // Compared as they are written, not normalized.
  ManagedHashes hashes;
  // The name of the backup that was taken when the home went to the relay.
  std::optional<std::string> source_snapshot;

  bool matches(const ManagedContents& contents) const { return hashes == hashes_of(contents); }
  std::string text() const;

  static constexpr RecordRules kRules = {.name = "ActiveConfigState", .refuse_unknown_keys = true};
  static void fields(auto& self, auto&& field) {
    field("version", self.version);
    hash_fields(self.hashes, field);
    field("source_snapshot", self.source_snapshot);
  }
};

using OptionalState = std::optional<ActiveConfigState>;

// The record, if the home has it, provided that it and its source snapshot are sound.
Result<OptionalState> read_config_state(const CodexContext& context, const CapturedHome& home,
                                        StateRecord record);

// Refuses a state that does not describe the home's files.
Result<> ensure_unedited(const CapturedHome& home, const ActiveConfigState& state);

// The record as read, provided that it describes the home's files. An official record also needs
// its snapshot, and no other record beside it.
Result<OptionalState> checked_config_state(const CodexContext& context, const CapturedHome& home,
                                           StateRecord record);
Result<PerStateRecord<OptionalState>> checked_config_states(const CodexContext& context,
                                                            const CapturedHome& home);

}  // namespace orvana
