/*
 * Declares the data handed to the page and the functions that build it. The launcher's snapshot is
 * nested in the companion dashboard, which adds the state of the Codex app, its configuration and
 * its localization. Each type lists its members under their keys through a static `fields`
 * function, so one list serves whatever visitor is passed in.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/services.h"
#include "codex_app/installation.h"
#include "codex_config/inspection.h"
#include "codex_i18n/localization.h"
#include "config/endpoints.h"
#include "model_capabilities/records.h"

// The two snapshots from which the page draws. Each is built afresh, under the launcher state's
// lock, and changes nothing.

namespace orvana {

// Built with designated initializers, which must follow the order of declaration: moving a member
// here means moving it in snapshot_dto too. The flags have no defaults of their own.
struct LauncherStateDto {
  std::vector<EndpointView> endpoints;
  // The choice kept in the settings; it can be empty.
  std::optional<std::string> selected_endpoint_id;
  // The endpoint the window was last sent to. It comes from the running state, not from the
  // settings, and so may differ from the selected one.
  std::optional<std::string> active_endpoint_id;
  std::optional<std::string> custom_endpoint_url;
  bool no_proxy;
  std::optional<std::string> manifest_url;
  // A label, never the address: the page is never shown the relay's address.
  std::string relay_base_url;
  // Set to true in every snapshot.
  bool relay_locked;
  // The address in effect, worked out from the product and the setting, so it is present even when
  // the user has set none.
  std::string mirror_manifest_url;
  std::optional<std::string> custom_codex_app_path;
  std::optional<std::string> custom_codex_home;
  std::optional<std::string> preferred_model;
  bool direct_connection;
  bool auto_chinese_locale;
  ProviderMode provider_mode;
  std::optional<std::string> masked_api_key;
  // The ids of the models in `model_directory`, in a list of their own.
  std::vector<std::string> available_models;
  ModelDirectory model_directory;
  // Depends on the preferred model, and is empty when none is set.
  std::vector<std::string> remote_reasoning_efforts;
  bool onboarding_dismissed;
  std::string brand_name;
  std::string app_version;
  std::string support_email;
  // Where the Codex app is looked for and installed.
  std::string applications_dir;
  // True when the application's context has an updater.
  bool launcher_updates_enabled;
  std::optional<std::string> config_notice;

  // `self` may be const or not, so the same list can serve reading and writing. A new member must
  // be added here as well, or visitors will not see it.
  static void fields(auto& self, auto&& field) {
    field("endpoints", self.endpoints);
    field("selected_endpoint_id", self.selected_endpoint_id);
    field("active_endpoint_id", self.active_endpoint_id);
    field("custom_endpoint_url", self.custom_endpoint_url);
    field("no_proxy", self.no_proxy);
    field("manifest_url", self.manifest_url);
    field("relay_base_url", self.relay_base_url);
    field("relay_locked", self.relay_locked);
    field("mirror_manifest_url", self.mirror_manifest_url);
    field("custom_codex_app_path", self.custom_codex_app_path);
    field("custom_codex_home", self.custom_codex_home);
    field("preferred_model", self.preferred_model);
    field("direct_connection", self.direct_connection);
    field("auto_chinese_locale", self.auto_chinese_locale);
    field("provider_mode", self.provider_mode);
    field("masked_api_key", self.masked_api_key);
    field("available_models", self.available_models);
    field("model_directory", self.model_directory);
    field("remote_reasoning_efforts", self.remote_reasoning_efforts);
    field("onboarding_dismissed", self.onboarding_dismissed);
    field("brand_name", self.brand_name);
    field("app_version", self.app_version);
    field("support_email", self.support_email);
    field("applications_dir", self.applications_dir);
    field("launcher_updates_enabled", self.launcher_updates_enabled);
    field("config_notice", self.config_notice);
  }
};

// Commands that change the Codex app or its configuration answer with this, so the page can redraw
// from one reply.
struct CompanionDashboardDto {
  LauncherStateDto launcher;
  CodexInstallationInfo codex_app;
  CodexConfigSnapshot codex_config;
  LocalizationStatus localization;

  static void fields(auto& self, auto&& field) {
    field("launcher", self.launcher);
    field("codex_app", self.codex_app);
    field("codex_config", self.codex_config);
    field("localization", self.localization);
  }
};

LauncherStateDto snapshot_dto(const Services& services, const InnerLauncherState& state);

// Fails only when the Codex home cannot be resolved.
Result<CompanionDashboardDto> build_companion_dashboard(const Services& services,
                                                        const InnerLauncherState& state);

}  // namespace orvana
