#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "codex_config/config_toml.h"
#include "model_capabilities/policy.h"

// The keys of config.toml that are the relay's: setting them, recognizing them and taking them out.

namespace orvana {

struct RelaySettings {
  std::string base_url;
  // The empty text leaves the choice to Codex.
  std::string model;
  Path catalog_path;
};

Result<> set_relay_settings(toml::table& config, const RelaySettings& settings);

// Removes the optional model settings that the relay might reject.
void remove_unusable_model_settings(toml::table& config, std::string_view model,
                                    ModelRecords records, UnixSeconds now);
bool has_unusable_model_settings(const toml::table& config, std::string_view model,
                                 ModelRecords records, UnixSeconds now);

bool is_on_relay(const toml::table& config);
// The address of the provider in use, or of the relay's when none is chosen.
std::optional<std::string> provider_base_url(const toml::table& config);
// Whether the relay's provider is there in the very form that `set_relay_settings` gives it.
bool has_relay_signature(const toml::table& config);

// Removes what `set_relay_settings` set, except the model and whatever has another value by now.
// True when the file named the catalog at `catalog_path`.
bool remove_relay_settings(toml::table& config, const Path& catalog_path);

}  // namespace orvana
