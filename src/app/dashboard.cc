/*
 * Builds the page's snapshots from the launcher state and from what is found of the Codex app and
 * its home. The larger snapshot contains the smaller one, so both show the launcher's settings in
 * the same way. The caller passes the state in and must keep it locked during the call, since
 * nothing here takes the lock.
 */
#include "app/dashboard.h"

#include "app/model_directory.h"
#include "config/url_rules.h"
#include "model_capabilities/policy.h"

namespace orvana {

// Copies the plain settings first, then fills the lists that are derived from them.
LauncherStateDto snapshot_dto(const Services& services, const InnerLauncherState& state) {
  const Product& product = services.product();
  const PersistedConfig& config = state.config;
  LauncherStateDto dto{
      .selected_endpoint_id = config.selected_endpoint_id,
      .active_endpoint_id = state.active_endpoint_id,
      .custom_endpoint_url = config.custom_endpoint_url,
      .no_proxy = config.no_proxy,
      .manifest_url = config.manifest_url,
      .relay_base_url = fmt::format("{}（已锁定）", kRelayLineName),
      .relay_locked = true,
      .mirror_manifest_url = effective_mirror_manifest_url(product, config.mirror_manifest_url),
      .custom_codex_app_path = config.custom_codex_app_path,
      .custom_codex_home = config.custom_codex_home,
      .preferred_model = config.preferred_model,
      .direct_connection = config.direct_connection,
      .auto_chinese_locale = config.auto_chinese_locale,
      .provider_mode = config.provider_mode,
      .masked_api_key = config.masked_api_key,
      .model_directory = scoped_model_directory(services.codex, config),
      .onboarding_dismissed = config.onboarding_dismissed,
      .brand_name = services.context.package.name,
      .app_version = services.context.package.version,
      .support_email = product.support_email,
      .applications_dir = product.applications_dir,
      .launcher_updates_enabled = services.context.updater.has_value(),
      .config_notice = config.config_notice,
  };
  for (const EndpointConfig& endpoint : state.endpoints) {
    dto.endpoints.push_back(EndpointView::of(product, endpoint));
  }
  // Derived from the directory already placed in the snapshot, so the list of names and the
  // directory cannot disagree.
  dto.available_models = model_ids(dto.model_directory.models);
  // Without a preferred model the list of efforts stays empty.
  if (config.preferred_model) {
    dto.remote_reasoning_efforts = supported_reasoning_efforts(
        *config.preferred_model, dto.model_directory.models, services.clock());
  }
  return dto;
}

Result<CompanionDashboardDto> build_companion_dashboard(const Services& services,
                                                        const InnerLauncherState& state) {
  const PersistedConfig& config = state.config;
  // The only step that can fail, taken first so that an error ends the call before the app is
  // inspected.
  auto codex_config = TRY(inspect_codex_config(services.codex, config.custom_codex_home));
  auto app = detect_codex_installation(services.codex, config.custom_codex_app_path);
  // Needs `app` intact, so it must run before `app` is moved into the result below.
  auto localization =
      inspect_localization_status_for_with_home(services.codex, app, config.custom_codex_home);
  return CompanionDashboardDto{.launcher = snapshot_dto(services, state),
                               .codex_app = std::move(app),
                               .codex_config = std::move(codex_config),
                               .localization = std::move(localization)};
}

}  // namespace orvana
