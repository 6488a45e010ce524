#include "app/commands.h"
#include "remote_feishu/registration.h"
#include "remote_qq/platform.h"

namespace orvana {

Result<RemoteOverviewDto> get_remote_overview(Services& services) {
  const OptionalText app_path = TRY(services.launcher.lock())->config.custom_codex_app_path;
  return services.remote->overview(app_path);
}

Result<RemoteOverviewDto> update_remote_settings(
    Services& services, const OptionalText& default_cwd,
    std::optional<RemoteSandboxMode> sandbox_mode,
    const std::optional<RemoteReasoningEffort>& reasoning_effort,
    std::optional<bool> auto_publish_preview, const OptionalText& preview_base_url,
    std::optional<bool> cloud_hub_enabled, const OptionalText& cloud_hub_url,
    const OptionalText& cloud_hub_device_name, std::optional<bool> rotate_pairing_code) {
  const RemoteSettingsChange change{.default_cwd = default_cwd,
                                    .sandbox_mode = sandbox_mode,
                                    .reasoning_effort = reasoning_effort,
                                    .auto_publish_preview = auto_publish_preview,
                                    .preview_base_url = preview_base_url,
                                    .cloud_hub_enabled = cloud_hub_enabled,
                                    .cloud_hub_url = cloud_hub_url,
                                    .cloud_hub_device_name = cloud_hub_device_name,
                                    .rotate_pairing_code = rotate_pairing_code.value_or(false)};
  TRY(services.remote->update_settings(change));
  return get_remote_overview(services);
}

Result<QrSessionDto> start_remote_qr_binding(Services& services, std::stop_token stop,
                                             RemoteChannelKind channel) {
  return services.remote->start_qr_binding(channel, TRY(services.no_proxy_setting()), stop);
}

Result<RemoteOverviewDto> cancel_remote_qr_binding(Services& services) {
  services.remote->cancel_active_qr();
  return get_remote_overview(services);
}

Result<RemoteOverviewDto> save_feishu_remote_credentials(Services& services, std::stop_token stop,
                                                         const std::string& app_id,
                                                         const std::string& app_secret,
                                                         const OptionalText& domain) {
  // From now on the program holds it, whether or not Feishu takes it.
  services.codex.secrets.hold(app_secret);
  const bool no_proxy = TRY(services.no_proxy_setting());
  const auto credentials =
      TRY(verify_feishu_credentials(services.product(), services.network(no_proxy), app_id,
                                    app_secret, domain.value_or(""), stop));
  TRY(services.remote->save_credentials(RemoteChannelKind::kFeishu, credentials, no_proxy));
  return get_remote_overview(services);
}

Result<RemoteOverviewDto> save_qq_remote_credentials(Services& services, std::stop_token stop,
                                                     const std::string& app_id,
                                                     const std::string& app_secret) {
  // From now on the program holds it, whether or not QQ takes it.
  services.codex.secrets.hold(app_secret);
  const bool no_proxy = TRY(services.no_proxy_setting());
  const auto credentials = TRY(verify_qq_credentials(services.product(), services.network(no_proxy),
                                                     app_id, app_secret, stop));
  TRY(services.remote->save_credentials(RemoteChannelKind::kQq, credentials, no_proxy));
  return get_remote_overview(services);
}

Result<RemoteOverviewDto> start_remote_channel(Services& services, RemoteChannelKind channel) {
  TRY(services.remote->start_channel_opt(channel, TRY(services.no_proxy_setting())));
  return get_remote_overview(services);
}

Result<RemoteOverviewDto> stop_remote_channel(Services& services, RemoteChannelKind channel) {
  TRY(services.remote->stop_channel(channel));
  return get_remote_overview(services);
}

Result<RemoteOverviewDto> unbind_remote_channel(Services& services, RemoteChannelKind channel) {
  TRY(services.remote->unbind_channel(channel));
  return get_remote_overview(services);
}

}  // namespace orvana
