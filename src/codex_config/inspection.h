#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/record.h"
#include "base/result.h"
#include "codex_config/context.h"

// Looking at a Codex home. Nothing here writes or takes a lock, and whatever cannot be read counts
// as absent.

namespace orvana {

enum class ActiveMode { kRelay, kOfficial, kUnconfigured };

constexpr auto enum_names(ActiveMode) {
  return std::array<std::string_view, 3>{"relay", "official", "unconfigured"};
}

// The `auth_mode` of a home that runs on a key.
inline constexpr std::string_view kApiKeyAuthMode = "apikey";

// A home as the page may see it: keys and the relay's address are masked.
struct CodexConfigSnapshot {
  std::string codex_home;
  std::string config_path;
  std::string auth_path;
  std::string catalog_path;
  bool config_exists = false;
  bool auth_exists = false;
  bool catalog_exists = false;
  ActiveMode active_mode = ActiveMode::kUnconfigured;
  // As auth.json spells it, else "apikey" or "chatgpt" by what it holds.
  std::optional<std::string> auth_mode;
  std::optional<std::string> model_provider;
  // The relay's address is `kRelayLineName` here, as the page is never shown it.
  std::optional<std::string> active_base_url;
  std::optional<std::string> active_model;
  std::optional<std::string> masked_key;
  bool has_relay_key_snapshot = false;
  // Every entry of the backups directory, whatever it is.
  uint64_t backup_count = 0;
  bool has_official_backup = false;
  std::string sanitized_toml_preview;

  static void fields(auto& self, auto&& field) {
    field("codex_home", self.codex_home);
    field("config_path", self.config_path);
    field("auth_path", self.auth_path);
    field("catalog_path", self.catalog_path);
    field("config_exists", self.config_exists);
    field("auth_exists", self.auth_exists);
    field("catalog_exists", self.catalog_exists);
    field("active_mode", self.active_mode);
    field("auth_mode", self.auth_mode);
    field("model_provider", self.model_provider);
    field("active_base_url", self.active_base_url);
    field("active_model", self.active_model);
    field("masked_key", self.masked_key);
    field("has_relay_key_snapshot", self.has_relay_key_snapshot);
    field("backup_count", self.backup_count);
    field("has_official_backup", self.has_official_backup);
    field("sanitized_toml_preview", self.sanitized_toml_preview);
  }
};

// Fails only when the home cannot be resolved.
Result<CodexConfigSnapshot> inspect_codex_config(const CodexContext& context, CustomHome custom);

// Whether the home's config.toml has Codex use the relay: the report's relay `active_mode`, read
// alone.
bool is_home_on_relay(FileSystem& files, const Path& home);

// The key that Codex itself would use, trimmed.
std::optional<std::string> read_auth_api_key(const CodexContext& context, const Path& home);
// The relay key that is bound to the home, trimmed. It stays while the home is in official mode.
std::optional<std::string> read_relay_snapshot_api_key(const CodexContext& context,
                                                       const Path& home);

// The relay key that is bound to the home, else the key that Codex would use. A file that is there
// but cannot be read is a failure that gives the cause: it is no sign of another key.
Result<std::optional<std::string>> read_bound_or_active_key(const CodexContext& context,
                                                            const Path& home);

// Holds the logins of every home that the program knows, with the relay key bound to it and the
// personal login that a switch put aside: a peer may quote one, and a file may hold one, before
// anything else of this run has read it.
void hold_known_logins(const CodexContext& context, CustomHome custom);

// Whether the home's config.toml turns any skill off. One that cannot be read does not.
bool has_disabled_skill_rule(FileSystem& files, const Path& home);

}  // namespace orvana
