#include "app/model_directory.h"

#include "base/text.h"
#include "codex_config/homes.h"
#include "codex_config/inspection.h"
#include "model_capabilities/evidence.h"
#include "model_capabilities/policy.h"

namespace orvana {

Result<std::optional<std::string>> current_relay_key(const CodexContext& codex,
                                                     const PersistedConfig& config) {
  const Path home = TRY(resolve_codex_home(codex, config.custom_codex_home));
  auto key = read_relay_snapshot_api_key(codex, home);
  if (key || config.provider_mode != ProviderMode::kRelay) return key;
  // Relay mode is also the default, so it does not tell whose key a custom home holds.
  if (trimmed_or_none(config.custom_codex_home) && !is_home_on_relay(codex.files, home)) {
    return std::nullopt;
  }
  return read_auth_api_key(codex, home);
}

Result<std::optional<std::string>> current_relay_scope(const CodexContext& codex,
                                                       const PersistedConfig& config) {
  const auto key = TRY(current_relay_key(codex, config));
  if (!key) return std::nullopt;
  return credential_scope(codex.product.relay_url, *key);
}

namespace {

// A home that cannot be resolved binds no key. Whatever reads or writes it says why it cannot.
std::optional<std::string> scope_or_none(const CodexContext& codex, const PersistedConfig& config) {
  return current_relay_scope(codex, config).value_or(std::nullopt);
}

}  // namespace

ModelDirectoryIdentity ModelDirectoryIdentity::of(const CodexContext& codex,
                                                  const PersistedConfig& config) {
  return {.custom_codex_home = config.custom_codex_home,
          .relay_scope = scope_or_none(codex, config),
          .generation = config.model_directory_generation};
}

Result<> ensure_directory_identity(const CodexContext& codex, const PersistedConfig& config,
                                   const ModelDirectoryIdentity& identity) {
  if (ModelDirectoryIdentity::of(codex, config) == identity) return {};
  return fail("操作期间 CODEX_HOME、凭证或模型目录已改变；旧结果未覆盖当前配置，请重试。");
}

void update_model_directory_cache(PersistedConfig& config, const RelayKeyVerification& verification,
                                  std::string_view key, UnixSeconds now) {
  std::string scope = credential_scope(verification.relay_base_url, key);
  config.model_capabilities =
      merge_records_for_scope(config.model_capability_scope, scope, config.model_capabilities,
                              verification.model_capabilities, now);
  config.available_models = verification.models;
  config.model_directory_updated_at = now;
  config.model_directory_error.reset();
  config.model_capability_scope = std::move(scope);
  config.advance_directory_generation();
}

Result<> commit_model_directory_refresh(const CodexContext& codex, PersistedConfig& config,
                                        const ModelDirectoryIdentity& identity,
                                        const Result<RelayKeyVerification>& verification,
                                        std::string_view key) {
  TRY(ensure_directory_identity(codex, config, identity));
  if (identity.relay_scope != credential_scope(codex.product.relay_url, key)) {
    return fail("刷新请求的凭证范围已改变；旧结果未保存，请重试。");
  }
  if (verification) {
    update_model_directory_cache(config, *verification, key, codex.clock());
  } else {
    config.model_directory_error = verification.error();
  }
  return {};
}

ModelDirectory scoped_model_directory(const CodexContext& codex, const PersistedConfig& config) {
  return scoped_model_directory(codex, config, scope_or_none(codex, config));
}

ModelDirectory scoped_model_directory(const CodexContext& codex, const PersistedConfig& config,
                                      const std::optional<std::string>& scope) {
  if (!scope) return cached_directory_at({}, {}, std::nullopt, std::nullopt, codex.clock());
  if (scope != config.model_capability_scope) {
    return cached_directory_at(
        {}, {}, std::nullopt,
        "当前凭证与模型缓存范围不同或尚未验证，请刷新当前密钥的模型目录；已保留模型选择。",
        codex.clock());
  }
  return cached_directory_at(config.available_models, config.model_capabilities,
                             config.model_directory_updated_at, config.model_directory_error,
                             codex.clock());
}

}  // namespace orvana
