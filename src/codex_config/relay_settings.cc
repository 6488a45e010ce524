#include "codex_config/relay_settings.h"

#include <algorithm>

namespace orvana {
namespace {

constexpr std::string_view kProviderKey = "model_provider";
constexpr std::string_view kProvidersKey = "model_providers";
constexpr std::string_view kCatalogKey = "model_catalog_json";
constexpr std::string_view kEffortKey = "model_reasoning_effort";
constexpr std::string_view kCredentialStoreKey = "cli_auth_credentials_store";

constexpr std::string_view kRelayProvider = "codex_relay";
constexpr std::string_view kRelayName = "Codex 国内直连中转";
constexpr std::string_view kWireApi = "responses";
// Makes Codex read auth.json, and not the login in the system's keyring.
constexpr std::string_view kFileStore = "file";

constexpr std::string_view kUnusableKeys[] = {"model_verbosity", "model_reasoning_summary",
                                              "model_supports_reasoning_summaries",
                                              "parallel_tool_calls"};

bool has_usable_effort(const toml::table& config, std::string_view model, ModelRecords records,
                       UnixSeconds now) {
  const auto effort = config[kEffortKey].value<std::string>();
  return responses_request_decision(model, records, effort, now).reasoning_effort.has_value();
}

}  // namespace

Result<> set_relay_settings(toml::table& config, const RelaySettings& settings) {
  toml::table* providers = ensure_table(config, kProvidersKey);
  if (!providers) return fail("{}: `{}` is not a table", kWriterRefusals.malformed, kProvidersKey);
  providers->insert_or_assign(kRelayProvider, toml::table{{"name", kRelayName},
                                                          {"base_url", settings.base_url},
                                                          {"wire_api", kWireApi},
                                                          {"requires_openai_auth", true}});
  config.erase("model");
  if (!settings.model.empty()) config.insert("model", settings.model);
  config.insert_or_assign(kProviderKey, kRelayProvider);
  config.insert_or_assign(kCredentialStoreKey, kFileStore);
  config.insert_or_assign(kCatalogKey, path_text(settings.catalog_path));
  return {};
}

void remove_unusable_model_settings(toml::table& config, std::string_view model,
                                    ModelRecords records, UnixSeconds now) {
  for (const std::string_view key : kUnusableKeys) config.erase(key);
  if (!has_usable_effort(config, model, records, now)) config.erase(kEffortKey);
}

bool has_unusable_model_settings(const toml::table& config, std::string_view model,
                                 ModelRecords records, UnixSeconds now) {
  return std::ranges::any_of(kUnusableKeys, [&](auto key) { return config.contains(key); }) ||
         (config[kEffortKey].is_string() && !has_usable_effort(config, model, records, now));
}

bool is_on_relay(const toml::table& config) {
  return config[kProviderKey] == kRelayProvider;
}

std::optional<std::string> provider_base_url(const toml::table& config) {
  const std::string_view provider = config[kProviderKey].value_or(kRelayProvider);
  return config[kProvidersKey][provider]["base_url"].value<std::string>();
}

bool has_relay_signature(const toml::table& config) {
  const auto provider = config[kProvidersKey][kRelayProvider];
  return provider["name"] == kRelayName && provider["wire_api"] == kWireApi &&
         provider["requires_openai_auth"].value_exact<bool>() == true && !provider["env_key"] &&
         config[kCredentialStoreKey] == kFileStore;
}

bool remove_relay_settings(toml::table& config, const Path& catalog_path) {
  config.erase(kProviderKey);
  if (config[kCredentialStoreKey] == kFileStore) config.erase(kCredentialStoreKey);
  if (toml::table* providers = config[kProvidersKey].as_table()) {
    providers->erase(kRelayProvider);
    if (providers->empty()) config.erase(kProvidersKey);
  }
  return config[kCatalogKey] == path_text(catalog_path) && config.erase(kCatalogKey);
}

}  // namespace orvana
