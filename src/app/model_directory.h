#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codex_config/context.h"
#include "config/persisted_config.h"
#include "probe/key_verification.h"

// The relay's model directory as it is cached in the settings, tied to the key that fetched it.
// Callers hold the launcher state's lock, and save.

namespace orvana {

// The relay key of the Codex home in use: the bound one, else the one in its auth.json unless that
// may be the user's own. Both fail only when the home cannot be resolved.
Result<std::optional<std::string>> current_relay_key(const CodexContext& codex,
                                                     const PersistedConfig& config);
// The `credential_scope` of that key.
Result<std::optional<std::string>> current_relay_scope(const CodexContext& codex,
                                                       const PersistedConfig& config);

// Taken before the relay is asked, so that a slow answer cannot overwrite newer settings.
struct ModelDirectoryIdentity {
  static ModelDirectoryIdentity of(const CodexContext& codex, const PersistedConfig& config);

  std::optional<std::string> custom_codex_home;
  std::optional<std::string> relay_scope;
  uint64_t generation = 0;

  bool operator==(const ModelDirectoryIdentity&) const = default;
};

Result<> ensure_directory_identity(const CodexContext& codex, const PersistedConfig& config,
                                   const ModelDirectoryIdentity& identity);

// Stores what the relay answered to `key`. What was known under the same key is merged in.
void update_model_directory_cache(PersistedConfig& config, const RelayKeyVerification& verification,
                                  std::string_view key, UnixSeconds now);

// Stores a refresh, unless the identity has changed or `key` is not its key. Of a failed one only
// the message is stored, and the older models stay.
Result<> commit_model_directory_refresh(const CodexContext& codex, PersistedConfig& config,
                                        const ModelDirectoryIdentity& identity,
                                        const Result<RelayKeyVerification>& verification,
                                        std::string_view key);

// The cached directory if it belongs to the current key, else an empty one that says why. Without
// a key there is nothing to refresh yet: the empty directory is then in no failed state.
ModelDirectory scoped_model_directory(const CodexContext& codex, const PersistedConfig& config);
// The same, for the `current_relay_scope` that the caller has found already.
ModelDirectory scoped_model_directory(const CodexContext& codex, const PersistedConfig& config,
                                      const std::optional<std::string>& scope);

}  // namespace orvana
