/*
 * Implements the commands that launch the Codex app, list and install its releases from a mirror,
 * and apply or restore its localization. Settings are read either from a copy, so that slow work
 * runs without the launcher state's lock, or from the locked state when they are changed or shown.
 * Each step wrapped in TRY ends the command with its error, so the order of steps decides what has
 * already happened when one fails. Installing writes the new app path back to the settings, and
 * later detection starts from that path.
 */
#include "app/commands.h"
#include "app/model_directory.h"
#include "base/text.h"
#include "codex_app/install.h"
#include "codex_app/launch.h"
#include "config/url_rules.h"
#include "updater/version.h"

namespace orvana {
namespace {

// Detects the installation anew on each call, so the request follows the configured app path of
// the moment.
LocalizationRequest localization_request(const Services& services, const PersistedConfig& config) {
  return {.app = detect_codex_installation(services.codex, config.custom_codex_app_path),
          .custom_codex_home = config.custom_codex_home};
}

// Shared body of applying and restoring: `change` is the function that does the work. The lock is
// held from reading the settings until the dashboard is built, so both see the same configuration.
// The default stop token can never be asked to stop, so the change runs to its end.
Result<CompanionDashboardDto> change_localization(Services& services, const auto& change) {
  const auto state = TRY(services.launcher.lock());
  TRY(change(services.codex, localization_request(services, state->config), std::stop_token()));
  return build_companion_dashboard(services, *state);
}

// Empty when no version can be parsed, so callers must handle an unknown version.
std::optional<Version> installed_version(Services& services, const OptionalText& app_path) {
  return Version::parse(detect_codex_installation(services.codex, app_path).version.value_or(""));
}

// The highest version is the latest, wherever the mirror lists it.
void mark_versions(std::vector<MirrorReleaseInfo>& releases,
                   const std::optional<Version>& installed) {
  // For releases 1.0, 3.0 and 2.0 with 2.0 installed, 1.0 becomes older and 3.0 latest. A version
  // that does not parse is skipped and keeps its flags; with nothing installed, no release is
  // marked older.
  std::optional<Version> highest;
  MirrorReleaseInfo* latest = nullptr;
  for (MirrorReleaseInfo& release : releases) {
    const auto version = Version::parse(release.version);
    if (!version) continue;
    release.older = installed && *version < *installed;
    // Strictly greater, so of two entries with the same version the first one listed is the
    // latest.
    if (!highest || *version > *highest) {
      highest = version;
      latest = &release;
    }
  }
  if (latest) latest->latest = true;
}

// Only a proven downgrade gets the longer message: 3.0 before and 2.0 after. An equal, newer or
// unknown version gets the plain one.
std::string installed_message(const std::optional<Version>& before,
                              const std::optional<Version>& after) {
  if (before && after && *after < *before) {
    return fmt::format("已通过国内镜像降级安装了较旧版本的官方 Codex（v{}，此前为 v{}）。",
                       after->text(), before->text());
  }
  return "官方 Codex 已通过国内镜像完成安装！";
}

}  // namespace

Result<std::string> launch_codex_app(Services& services) {
  CodexContext& codex = services.codex;
  const PersistedConfig config = TRY(services.copy_settings());
  // Before the home is written, so that a click without an app changes nothing.
  const LocalizationRequest localization = localization_request(services, config);
  // The path is checked before the running app is asked to quit, so a missing app does not cost
  // the user the open one.
  const Path executable = TRY(launchable_executable(localization.app));
  const auto profile = TRY(prepare_launch(codex, config, scoped_model_directory(codex, config)));
  const bool restarted = TRY(quit_running_app(codex, executable, {}));

  // Only now has the app let go of its flag cache.
  const bool is_on_relay = config.provider_mode == ProviderMode::kRelay;
  std::string suffix = restarted ? "，已重启正在运行的 Codex" : "";
  if (is_on_relay && config.auto_chinese_locale) {
    // A failed localization does not stop the launch: its error only joins the message.
    const auto localized = apply_localization(codex, localization, {});
    suffix += localized ? "，已启用简体中文界面" : "；自动汉化未完成：" + localized.error();
  }
  const pid_t id = TRY(start_app(executable, profile));
  return fmt::format("已通过{}启动官方 Codex（PID {}）{}",
                     is_on_relay ? "中转模式" : "个人账号模式", id, suffix);
}

Result<std::vector<MirrorReleaseInfo>> fetch_codex_mirror_releases(
    Services& services, std::stop_token stop, const OptionalText& manifest_url) {
  const PersistedConfig config = TRY(services.copy_settings());
  // An address given by the caller serves this request alone and is not saved; without one, the
  // configured mirror decides.
  const std::string url =
      trimmed_or_none(manifest_url)
          .value_or(effective_mirror_manifest_url(services.product(), config.mirror_manifest_url));
  auto releases =
      TRY(fetch_mirror_releases({services.network(config.no_proxy)}, url, std::move(stop)));
  mark_versions(releases, installed_version(services, config.custom_codex_app_path));
  return releases;
}

Result<InstallReleaseResponse> install_codex_release(Services& services, std::stop_token stop,
                                                     const std::string& url,
                                                     const OptionalText& sha256,
                                                     const std::string& format,
                                                     const std::optional<uint64_t>& bytes) {
  // Held until the function returns. A second install is refused at once instead of waiting for
  // the first.
  const std::unique_lock alone(services.codex_install, std::try_to_lock);
  if (!alone) return fail("Codex 安装已在进行，请勿重复提交。");
  const PersistedConfig config = TRY(services.copy_settings());
  Path cache = services.cache_directory / "orvana-cache";
  Path journal = services.workspace_journal();
  const InstallRequest request{.url = url,
                               .sha256 = sha256,
                               .format = format,
                               .bytes = bytes,
                               .custom_app_path = config.custom_codex_app_path,
                               .settings = {services.network(config.no_proxy)},
                               .cache_directory = std::move(cache),
                               .journal = std::move(journal)};
  const auto report = services.progress_events("codex-install-progress");
  // Read before the install, which may replace the copy at this path; afterwards the old version
  // could no longer be told.
  const auto before = installed_version(services, config.custom_codex_app_path);
  const Path installed = TRY(install_release(services.codex, request, report, std::move(stop)));
  const auto after = installed_version(services, path_text(installed));

  // The state is locked only now, not during the install. Just the path is written into the live
  // configuration, so settings changed in the meantime are kept rather than overwritten from the
  // earlier copy.
  const auto state = TRY(services.launcher.lock());
  state->config.custom_codex_app_path = path_text(installed);
  TRY(services.save_settings(*state).context("官方 Codex 已安装，但未能保存它的路径: {}"));
  auto dashboard = TRY(build_companion_dashboard(services, *state));
  return InstallReleaseResponse{.dashboard = std::move(dashboard),
                                .completed = true,
                                .message = installed_message(before, after)};
}

Result<CompanionDashboardDto> apply_codex_localization(Services& services, const OptionalText&) {
  return change_localization(services, apply_localization);
}

Result<CompanionDashboardDto> restore_codex_localization(Services& services) {
  return change_localization(services, restore_localization);
}

}  // namespace orvana
