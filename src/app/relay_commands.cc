#include "app/commands.h"
#include "app/model_directory.h"
#include "base/text.h"
#include "base/wait.h"
#include "codex_config/adoption.h"
#include "codex_config/homes.h"
#include "codex_config/relay_writer.h"
#include "codex_config/restore.h"
#include "config/url_rules.h"
#include "model_capabilities/policy.h"

namespace orvana {
namespace {

constexpr std::chrono::seconds kVerificationTimeout{10};

// What a command copies under the lock before it waits for the relay.
struct RelayQuery {
  RelayAccess relay;
  ModelDirectoryIdentity identity;
  Result<OptionalText> bound_key;
};

Result<RelayQuery> prepare_relay_query(Services& services) {
  const auto state = TRY(services.launcher.lock());
  return RelayQuery{.relay = services.relay_access(state->config),
                    .identity = ModelDirectoryIdentity::of(services.codex, state->config),
                    .bound_key = current_relay_key(services.codex, state->config)};
}

// In official mode Codex runs in the personal home, which must then not be given to the relay.
Result<bool> is_official_home(const CodexContext& codex, const PersistedConfig& config,
                              const Path& home) {
  if (config.provider_mode != ProviderMode::kOfficial) return false;
  return is_personal_codex_home(codex, home);
}

Result<AppliedRelayConfig> switch_home_to_relay(CodexContext& codex, const Path& home,
                                                const ApplyRelayConfigRequest& request,
                                                ModelRecords records) {
  TRY(adopt_codex_edits_in_relay_home(codex, home));
  return apply_relay_config_internal(codex, request, records);
}

bool can_run_on_relay(const std::string& model, const PersistedConfig& config, UnixSeconds now) {
  return selected_model(model, config.available_models) &&
         responses_request_decision(model, config.model_capabilities, std::nullopt, now)
                 .responses_support != SupportState::kUnsupported;
}

// The home is switched only when there is a model to switch it to; else the key is kept for later.
Result<> commit_verified_relay_key(Services& services, InnerLauncherState& state,
                                   const ModelDirectoryIdentity& identity,
                                   const RelayKeyVerification& verification, const std::string& key,
                                   const OptionalText& preferred_model) {
  CodexContext& codex = services.codex;
  TRY(ensure_directory_identity(codex, state.config, identity));
  PersistedConfig config = state.config;
  update_model_directory_cache(config, verification, key, services.clock());

  auto model = trimmed_or_none(preferred_model);
  if (!model) model = trimmed_or_none(config.preferred_model);
  const Path home = TRY(resolve_codex_home(codex, config.custom_codex_home));
  const bool switches = model && can_run_on_relay(*model, config, services.clock()) &&
                        !TRY(is_official_home(codex, config, home));
  Applied applied;
  if (switches) {
    const ApplyRelayConfigRequest request{.base_url = verification.relay_base_url,
                                          .models = config.available_models,
                                          .api_key = key,
                                          .preferred_model = model,
                                          .custom_codex_home = config.custom_codex_home};
    applied = TRY(switch_home_to_relay(codex, home, request, config.model_capabilities)).applied;
  } else {
    applied = TRY(save_relay_key_snapshot(codex, home, key));
  }

  // The home holds the key now, even where what came after its last write has failed.
  config.relay_base_url = verification.relay_base_url;
  config.masked_api_key = verification.masked_key;
  if (model) config.preferred_model = model;
  TRY(services.replace_settings(state, std::move(config),
                                switches ? HomeSwitch::kSwitched : HomeSwitch::kLeft));
  return require_confirmed(applied);
}

// Writes the home from what `config` stores, and notes there what was written. Nothing when the
// home was left as it was.
Result<std::optional<Applied>> sync_relay_home(CodexContext& codex, PersistedConfig& config,
                                               bool preserve_mode) {
  const Path home = TRY(resolve_codex_home(codex, config.custom_codex_home));
  if (!read_relay_snapshot_api_key(codex, home)) return fail("{}", kNoRelayKeyMessage);
  const ModelDirectory directory = scoped_model_directory(codex, config);
  const ApplyRelayConfigRequest request{.base_url = codex.product.relay_url,
                                        .models = model_ids(directory.models),
                                        .preferred_model = config.preferred_model,
                                        .custom_codex_home = config.custom_codex_home};
  TRY(selected_model(request.preferred_model, request.models));
  if (preserve_mode && TRY(is_official_home(codex, config, home))) return std::nullopt;

  AppliedRelayConfig applied = TRY(switch_home_to_relay(codex, home, request, directory.models));
  config.preferred_model = std::move(applied.model);
  if (!preserve_mode) config.provider_mode = ProviderMode::kRelay;
  return applied.applied;
}

}  // namespace

Result<VerifyAndSaveResponse> verify_and_save_relay_key(Services& services, std::stop_token stop,
                                                        const OptionalText& relay_base_url,
                                                        const std::string& api_key,
                                                        const OptionalText& preferred_model) {
  // From now on the program holds it, whether or not the relay takes it.
  services.codex.secrets.hold(api_key);
  const std::string url = TRY(enforce_locked_relay_base_url(services.product(), relay_base_url));
  const RelayQuery query = TRY(prepare_relay_query(services));
  auto verification = TRY(verify_relay_key(query.relay, url, api_key, kVerificationTimeout, stop));

  const auto state = TRY(services.launcher.lock());
  TRY(personal_codex_home(services.codex));
  TRY(commit_verified_relay_key(services, *state, query.identity, verification, api_key,
                                preferred_model));
  auto dashboard = TRY(build_companion_dashboard(services, *state));
  return VerifyAndSaveResponse{std::move(verification), std::move(dashboard)};
}

Result<CompanionDashboardDto> refresh_model_directory(Services& services, std::stop_token stop) {
  const RelayQuery query = TRY(prepare_relay_query(services));
  const OptionalText key = TRY(query.bound_key);
  Result<RelayKeyVerification> verification = fail("请先验证并绑定当前配置目录的中转 API Key。");
  if (key) {
    verification = verify_relay_key(query.relay, services.product().relay_url, *key,
                                    kVerificationTimeout, stop);
  }
  // A request that quitting cut short says nothing about the relay.
  if (stop.stop_requested()) return std::unexpected(error_text(WaitError::kStopped));

  const auto state = TRY(services.launcher.lock());
  if (key) {
    TRY(commit_model_directory_refresh(services.codex, state->config, query.identity, verification,
                                       *key));
  } else {
    TRY(ensure_directory_identity(services.codex, state->config, query.identity));
    state->config.model_directory_error = verification.error();
  }
  TRY(services.save_settings(*state));
  return build_companion_dashboard(services, *state);
}

Result<CompanionDashboardDto> sync_codex_relay_config(Services& services,
                                                      const OptionalText& relay_base_url,
                                                      const OptionalText& preferred_model,
                                                      const OptionalText& custom_codex_home,
                                                      std::optional<bool> preserve_mode) {
  std::string url = TRY(enforce_locked_relay_base_url(services.product(), relay_base_url));
  const auto state = TRY(services.launcher.lock());
  PersistedConfig config = state->config;
  config.relay_base_url = std::move(url);
  if (preferred_model) {
    config.preferred_model = is_blank(*preferred_model) ? std::nullopt : preferred_model;
  }
  if (custom_codex_home) TRY(set_codex_home(config, *custom_codex_home));

  const auto applied = TRY(sync_relay_home(services.codex, config, preserve_mode.value_or(false)));
  TRY(services.replace_settings(*state, std::move(config),
                                applied ? HomeSwitch::kSwitched : HomeSwitch::kLeft));
  if (applied) TRY(require_confirmed(*applied));
  return build_companion_dashboard(services, *state);
}

Result<CompanionDashboardDto> switch_to_official_mode(Services& services) {
  const auto state = TRY(services.launcher.lock());
  const auto restored =
      TRY(leave_relay_in_personal_home(services.codex, state->config.custom_codex_home));
  PersistedConfig config = state->config;
  config.provider_mode = ProviderMode::kOfficial;
  TRY(services.replace_settings(*state, std::move(config),
                                restored ? HomeSwitch::kSwitched : HomeSwitch::kLeft));
  if (restored) TRY(require_confirmed(*restored));
  return build_companion_dashboard(services, *state);
}

Result<> open_codex_home_dir(Services& services) {
  const OptionalText custom_home = TRY(services.launcher.lock())->config.custom_codex_home;
  const Path home = TRY(resolve_codex_home(services.codex, custom_home));
  TRY(services.files.create_directories(home, Access::kOwnerOnly)
          .context("创建 CODEX_HOME 目录失败: {}"));
  return services.shell.opener().open_path(home).context("打开配置目录失败: {}");
}

}  // namespace orvana
