#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/record.h"
#include "model_capabilities/records.h"

namespace orvana {

// Whether Codex runs on the relay key or on the user's own account.
enum class ProviderMode { kRelay, kOfficial };

constexpr auto enum_names(ProviderMode) {
  return std::array<std::string_view, 2>{"relay", "official"};
}

inline constexpr uint32_t kCurrentCodexHomeLayout = 1;

// The launcher's settings, and the format of launcher-config.json. It never holds a key. The
// initializers are what a file without the key means.
struct PersistedConfig {
  std::optional<std::string> selected_endpoint_id;
  std::optional<std::string> custom_endpoint_url;
  // The application's own requests ignore the system's proxy.
  bool no_proxy = true;
  // Lists further endpoints. No command sets it.
  std::optional<std::string> manifest_url;
  std::optional<std::string> relay_base_url;
  std::optional<std::string> mirror_manifest_url;
  std::optional<std::string> custom_codex_app_path;
  // Absent means the dedicated relay home.
  std::optional<std::string> custom_codex_home;
  // The custom homes that it held before. The application may have written them, and left its
  // snapshots of their logins there.
  std::vector<std::string> former_codex_homes;
  std::optional<std::string> preferred_model;
  // What runs on Codex's behalf ignores the system's proxy.
  bool direct_connection = true;
  bool auto_chinese_locale = true;
  ProviderMode provider_mode = ProviderMode::kRelay;
  std::optional<std::string> masked_api_key;

  // The cached model directory, and the credential scope that it belongs to.
  std::vector<std::string> available_models;
  std::vector<ModelCapabilityRecord> model_capabilities;
  std::optional<UnixSeconds> model_directory_updated_at;
  std::optional<std::string> model_directory_error;
  std::optional<std::string> model_capability_scope;
  uint64_t model_directory_generation = 0;

  bool onboarding_dismissed = false;
  uint32_t codex_home_layout = 0;

  // What went wrong when the file was loaded, for the page to show. Never read or saved.
  std::optional<std::string> config_notice;

  // Turns away the results of directory reads that are still in flight.
  void advance_directory_generation() {
    if (model_directory_generation < UINT64_MAX) ++model_directory_generation;
  }

  static constexpr RecordRules kRules = {.default_missing_keys = true};
  static void fields(auto& self, auto&& field) {
    field("selected_endpoint_id", self.selected_endpoint_id);
    field("custom_endpoint_url", self.custom_endpoint_url);
    field("no_proxy", self.no_proxy);
    field("manifest_url", self.manifest_url);
    field("relay_base_url", self.relay_base_url);
    field("mirror_manifest_url", self.mirror_manifest_url);
    field("custom_codex_app_path", self.custom_codex_app_path);
    field("custom_codex_home", self.custom_codex_home);
    field("former_codex_homes", self.former_codex_homes);
    field("preferred_model", self.preferred_model);
    field("direct_connection", self.direct_connection);
    field("auto_chinese_locale", self.auto_chinese_locale);
    field("provider_mode", self.provider_mode);
    field("masked_api_key", self.masked_api_key);
    field("available_models", self.available_models);
    field("model_capabilities", self.model_capabilities);
    field("model_directory_updated_at", self.model_directory_updated_at);
    field("model_directory_error", self.model_directory_error);
    field("model_capability_scope", self.model_capability_scope);
    field("model_directory_generation", self.model_directory_generation);
    field("onboarding_dismissed", self.onboarding_dismissed);
    field("codex_home_layout", self.codex_home_layout);
  }
};

}  // namespace orvana
