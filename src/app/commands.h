#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/dashboard.h"
#include "app/dispatcher.h"
#include "app/services.h"
#include "codex_app/mirror.h"
#include "probe/endpoint_probe.h"
#include "probe/key_verification.h"

// The commands that the page calls, by the file that holds them. command_table.cc gives each its
// argument keys. One that takes a stop token runs in the background.

namespace orvana {

std::vector<Command> command_table(Services& services);

using OptionalText = std::optional<std::string>;

// launcher_commands.cc

Result<LauncherStateDto> get_launcher_state(Services& services);
Result<CompanionDashboardDto> get_companion_dashboard(Services& services);
Result<LauncherStateDto> set_no_proxy(Services& services, bool enabled);
Result<CompanionDashboardDto> set_onboarding_dismissed(Services& services, bool dismissed);
// An option that is not given stays as it is; a blank text clears its setting.
Result<CompanionDashboardDto> set_companion_options(Services& services,
                                                    std::optional<bool> direct_connection,
                                                    std::optional<bool> auto_chinese_locale,
                                                    const OptionalText& custom_codex_app_path,
                                                    const OptionalText& custom_codex_home,
                                                    const OptionalText& mirror_manifest_url,
                                                    const OptionalText& relay_base_url);
Result<> open_external(Services& services, const std::string& url);
Result<> open_key_console(Services& services);
Result<> open_diagnostics(Services& services);

// codex_app_commands.cc

struct InstallReleaseResponse {
  CompanionDashboardDto dashboard;
  bool completed;
  std::string message;

  static void fields(auto& self, auto&& field) {
    field("dashboard", self.dashboard);
    field("completed", self.completed);
    field("message", self.message);
  }
};

// Takes the place of a copy that is running, and answers what was done.
Result<std::string> launch_codex_app(Services& services);
// From the mirror in effect, unless another is given.
Result<std::vector<MirrorReleaseInfo>> fetch_codex_mirror_releases(
    Services& services, std::stop_token stop, const OptionalText& manifest_url);
Result<InstallReleaseResponse> install_codex_release(Services& services, std::stop_token stop,
                                                     const std::string& url,
                                                     const OptionalText& sha256,
                                                     const std::string& format,
                                                     const std::optional<uint64_t>& bytes);
// The argument is not used: the app brings its own translations.
Result<CompanionDashboardDto> apply_codex_localization(Services& services,
                                                       const OptionalText& custom_locale_json);
Result<CompanionDashboardDto> restore_codex_localization(Services& services);

// update_commands.cc

struct LauncherUpdateInfo {
  std::string current_version;
  bool available = false;
  OptionalText version;
  OptionalText notes;
  OptionalText pub_date;

  static void fields(auto& self, auto&& field) {
    field("current_version", self.current_version);
    field("available", self.available);
    field("version", self.version);
    field("notes", self.notes);
    field("pub_date", self.pub_date);
  }
};

Result<LauncherUpdateInfo> check_launcher_update(Services& services, std::stop_token stop);
// False while remote tasks run.
Result<bool> install_launcher_update(Services& services, std::stop_token stop);
// Follows its answer.
void restart_after_update(Services& services, const CommandOutcome& answer);

// endpoint_commands.cc

Result<ProbeSummary> probe_endpoints(Services& services, std::stop_token stop);
Result<LauncherStateDto> switch_endpoint(Services& services, const std::string& id);
Result<LauncherStateDto> set_custom_endpoint(Services& services, const OptionalText& url);
Result<> navigate_to_endpoint(Services& services, const std::string& id);

// relay_commands.cc

struct VerifyAndSaveResponse {
  RelayKeyVerification verification;
  CompanionDashboardDto dashboard;

  static void fields(auto& self, auto&& field) {
    field("verification", self.verification);
    field("dashboard", self.dashboard);
  }
};

// Never changes the provider mode.
Result<VerifyAndSaveResponse> verify_and_save_relay_key(Services& services, std::stop_token stop,
                                                        const OptionalText& relay_base_url,
                                                        const std::string& api_key,
                                                        const OptionalText& preferred_model);
// A relay that refuses or cannot be reached is no failure: the directory carries that message.
Result<CompanionDashboardDto> refresh_model_directory(Services& services, std::stop_token stop);
// Rewrites the Codex home from the stored key and directory, and enters relay mode unless an
// official mode is to be preserved.
Result<CompanionDashboardDto> sync_codex_relay_config(Services& services,
                                                      const OptionalText& relay_base_url,
                                                      const OptionalText& preferred_model,
                                                      const OptionalText& custom_codex_home,
                                                      std::optional<bool> preserve_mode);
Result<CompanionDashboardDto> switch_to_official_mode(Services& services);
Result<> open_codex_home_dir(Services& services);

// remote_commands.cc

Result<RemoteOverviewDto> get_remote_overview(Services& services);
// An option that is not given stays as it is.
Result<RemoteOverviewDto> update_remote_settings(
    Services& services, const OptionalText& default_cwd,
    std::optional<RemoteSandboxMode> sandbox_mode,
    const std::optional<RemoteReasoningEffort>& reasoning_effort,
    std::optional<bool> auto_publish_preview, const OptionalText& preview_base_url,
    std::optional<bool> cloud_hub_enabled, const OptionalText& cloud_hub_url,
    const OptionalText& cloud_hub_device_name, std::optional<bool> rotate_pairing_code);
Result<QrSessionDto> start_remote_qr_binding(Services& services, std::stop_token stop,
                                             RemoteChannelKind channel);
Result<RemoteOverviewDto> cancel_remote_qr_binding(Services& services);
// Credentials that the platform refuses are not stored.
Result<RemoteOverviewDto> save_feishu_remote_credentials(Services& services, std::stop_token stop,
                                                         const std::string& app_id,
                                                         const std::string& app_secret,
                                                         const OptionalText& domain);
Result<RemoteOverviewDto> save_qq_remote_credentials(Services& services, std::stop_token stop,
                                                     const std::string& app_id,
                                                     const std::string& app_secret);
Result<RemoteOverviewDto> start_remote_channel(Services& services, RemoteChannelKind channel);
Result<RemoteOverviewDto> stop_remote_channel(Services& services, RemoteChannelKind channel);
Result<RemoteOverviewDto> unbind_remote_channel(Services& services, RemoteChannelKind channel);

// skill_commands.cc

Result<SkillEnvironment> get_skill_environment(Services& services, std::stop_token stop);
Result<std::vector<InstalledSkill>> list_installed_skills(Services& services, std::stop_token stop);
Result<std::vector<SearchPage>> search_skills(Services& services, std::stop_token stop,
                                              const std::string& query,
                                              std::optional<SkillSource> source, uint32_t page);
Result<SkillDetail> get_skill_detail(Services& services, std::stop_token stop,
                                     const SkillIdentity& identity);
Result<std::string> read_prepared_skill(Services& services, std::stop_token stop,
                                        const std::string& token, const std::string& candidate_id);
Result<PreparedInstall> prepare_skill_install(Services& services, std::stop_token stop,
                                              const SkillIdentity& identity);
Result<PreparedInstall> prepare_local_skill(Services& services, std::stop_token stop,
                                            const std::string& file_name,
                                            const std::string& data_base64);
// The target is one that the environment offers, or "custom", or for an update "original:" and the
// installed skill's id. The package stays staged.
Result<InstalledSkill> commit_skill_install(Services& services, std::stop_token stop,
                                            const std::string& token,
                                            const std::string& candidate_id,
                                            const std::string& target_id,
                                            const OptionalText& update_id,
                                            const OptionalText& custom_target_path);
Result<> discard_skill_install(Services& services, std::stop_token stop, const std::string& token);
Result<SkillUpdate> check_skill_update(Services& services, std::stop_token stop,
                                       const std::string& id);
Result<> uninstall_skill(Services& services, std::stop_token stop, const std::string& id);
Result<> open_skill_directory(Services& services, std::stop_token stop, const std::string& id);

}  // namespace orvana
