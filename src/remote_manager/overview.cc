/*
 * Assembles what the page shows from a copy of the stored config, the board's live state, the
 * bridge and the task counter. The pairing code is renewed first, so that the copy taken
 * afterwards holds the current one. Each channel then gets its stored settings and its line status
 * merged by channel_status, with account ids masked on the way.
 */
#include "base/text.h"
#include "remote_hub/identity.h"
#include "remote_manager/manager.h"
#include "remote_pairing/pairing.h"
#include "remote_types/addresses.h"
#include "remote_types/secret_masks.h"

namespace orvana {
namespace {

// Blank counts as absent, which lets name_account fall back to another id instead of showing an
// empty label.
std::optional<std::string> masked(const std::optional<std::string>& id) {
  if (!id || is_blank(*id)) return std::nullopt;
  return mask_secret_id(*id);
}

void name_account(ChannelStatusDto& status, const PersistedRemoteConfig& config) {
  switch (status.kind) {
    case RemoteChannelKind::kWeChat:
      status.app_id_preview = masked(config.wechat.bot_id);
      status.account_label = masked(config.wechat.user_id);
      // Without a user id the bot id stands in, so both fields then show the same masked text.
      if (!status.account_label) status.account_label = status.app_id_preview;
      break;
    case RemoteChannelKind::kFeishu:
      status.app_id_preview = masked(config.feishu.app_id);
      status.account_label = masked(config.feishu.owner_open_id);
      break;
    case RemoteChannelKind::kQq:
      status.app_id_preview = masked(config.qq.app_id);
      break;
  }
}

ChannelStatusDto channel_status(RemoteChannelKind kind, const PersistedRemoteConfig& config,
                                LineStatus line) {
  ChannelStatusDto status{.kind = kind,
                          .label = std::string(channel_label(kind)),
                          .configured = config.has_credentials(kind),
                          .enabled = config.channel(kind).enabled,
                          .state = line.state,
                          .allowed_count = config.channel(kind).allowed_users.size(),
                          .last_error = std::move(line.last_error),
                          .last_event_at = std::move(line.last_event_at)};
  // Only an idle line is relabelled. A channel without credentials whose code is waiting to be
  // scanned keeps kWaitingQr, and one with an error keeps the error.
  if (!status.configured && status.state == ChannelRuntimeState::kIdle) {
    status.state = ChannelRuntimeState::kUnconfigured;
  }
  name_account(status, config);
  return status;
}

}  // namespace

std::string RemoteManager::default_cwd() {
  return default_working_directory(codex_, store_.read(std::identity()));
}

// Does not take control_, so it need not wait for a start or stop in progress. The parts are read
// one after another and can differ for a moment: the hub may show as enabled while its state is
// still idle, between the commit and begin_run in update_settings.
RemoteOverviewDto RemoteManager::overview(const std::optional<std::string>& custom_codex_app_path) {
  bool has_new_code = false;
  store_.change(
      [&](auto& config) { has_new_code = renew_expired_pairing_code(config, codex_.clock()); });
  // Saves only when a code was renewed, so an ordinary refresh does not write the config. If the
  // save fails, the overview still goes out.
  if (has_new_code) store_.save().ignore();

  const PersistedRemoteConfig config = store_.read(std::identity());
  const auto cli_path = bridge_.resolve_cached_cli_path(custom_codex_app_path);
  const LineStatus hub = board_.status(Line::kHub);
  RemoteOverviewDto overview{
      .default_cwd = default_working_directory(codex_, config),
      .sandbox_mode = config.sandbox_mode,
      .reasoning_effort = config.reasoning_effort,
      .auto_publish_preview = config.auto_publish_preview,
      .preview_base_url = address_or_default(config.preview_base_url, codex_.product.preview_url),
      .app_server_warm = bridge_.is_app_server_warm(),
      .cloud_hub_enabled = config.cloud_hub.enabled,
      .cloud_hub_url = config.cloud_hub.hub_url,
      .cloud_hub_device_name = hub_device_name(config.cloud_hub),
      .cloud_hub_state = hub.state,
      .cloud_hub_last_error = hub.last_error,
      .pairing_code = config.pairing_code,
      .pairing_code_expires_at = config.pairing_code_issued_at + kPairingCodeLifetime,
      .pairing_locked = is_pairing_locked(config),
      .codex_cli_available = cli_path.has_value(),
      .codex_cli_path = cli_path,
      .sessions_count = config.sessions.size(),
      .active_tasks = task_activity_.active_tasks(),
      .active_qr = board_.active_qr(),
      .logs = board_.logs(),
      .config_notice = store_.notice(),
  };
  for (const RemoteChannelKind kind : kRemoteChannels) {
    overview.channels.push_back(channel_status(kind, config, board_.status(line_of(kind))));
  }
  return overview;
}

}  // namespace orvana
