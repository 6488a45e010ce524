#include "app/commands.h"
#include "app/main_window.h"
#include "base/text.h"
#include "codex_config/homes.h"
#include "config/url_rules.h"

namespace orvana {

Result<LauncherStateDto> get_launcher_state(Services& services) {
  const auto state = TRY(services.launcher.lock());
  return snapshot_dto(services, *state);
}

Result<CompanionDashboardDto> get_companion_dashboard(Services& services) {
  const auto state = TRY(services.launcher.lock());
  return build_companion_dashboard(services, *state);
}

Result<LauncherStateDto> set_no_proxy(Services& services, bool enabled) {
  const auto state = TRY(services.launcher.lock());
  state->config.no_proxy = enabled;
  TRY(services.save_settings(*state));
  return snapshot_dto(services, *state);
}

Result<CompanionDashboardDto> set_onboarding_dismissed(Services& services, bool dismissed) {
  const auto state = TRY(services.launcher.lock());
  state->config.onboarding_dismissed = dismissed;
  TRY(services.save_settings(*state));
  return build_companion_dashboard(services, *state);
}

Result<CompanionDashboardDto> set_companion_options(Services& services,
                                                    std::optional<bool> direct_connection,
                                                    std::optional<bool> auto_chinese_locale,
                                                    const OptionalText& custom_codex_app_path,
                                                    const OptionalText& custom_codex_home,
                                                    const OptionalText& mirror_manifest_url,
                                                    const OptionalText& relay_base_url) {
  std::string relay_url = TRY(enforce_locked_relay_base_url(services.product(), relay_base_url));
  const auto state = TRY(services.launcher.lock());
  // Every option is checked on a copy, so that one refusal leaves all of them as they were.
  PersistedConfig config = state->config;
  if (custom_codex_home) TRY(set_codex_home(config, *custom_codex_home));
  if (direct_connection) config.direct_connection = *direct_connection;
  if (auto_chinese_locale) config.auto_chinese_locale = *auto_chinese_locale;
  if (custom_codex_app_path) config.custom_codex_app_path = trimmed_or_none(custom_codex_app_path);
  if (mirror_manifest_url) {
    auto mirror = trimmed_or_none(mirror_manifest_url);
    if (mirror) mirror = TRY(normalize_mirror_manifest_url(*mirror));
    config.mirror_manifest_url = std::move(mirror);
  }
  config.relay_base_url = std::move(relay_url);
  state->config = std::move(config);

  TRY(services.save_settings(*state));
  return build_companion_dashboard(services, *state);
}

Result<> open_external(Services& services, const std::string& text) {
  constexpr std::string_view kInvalid = "外部链接格式无效";
  const Url url = TRY(Url::parse(trim(text)).or_fail(kInvalid));
  if (!url.is_http_or_https()) return fail("仅允许打开 http:// 或 https:// 外部链接");
  TRY(refuse_user_info(url, trim(text), kInvalid));
  return services.shell.opener().open_url(url).context("调用系统浏览器失败: {}");
}

Result<> open_key_console(Services& services) {
  const Url console = TRY(Url::parse(services.product().relay_origin() + "/login"));
  return services.shell.opener().open_url(console).context("打开密钥获取页面失败: {}");
}

Result<> open_diagnostics(Services& services) {
  navigate_to_diagnostics(services);
  return {};
}

}  // namespace orvana
