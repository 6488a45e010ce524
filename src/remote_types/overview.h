#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote_types/settings.h"

// What the page is told about the channels. No secret is among it.

namespace orvana {

enum class ChannelRuntimeState {
  kUnconfigured,
  kIdle,
  kWaitingQr,
  kConnecting,
  kConnected,
  kReconnecting,
  kError
};

constexpr auto enum_names(ChannelRuntimeState) {
  return std::array<std::string_view, 7>{"unconfigured", "idle",         "waiting_qr", "connecting",
                                         "connected",    "reconnecting", "error"};
}

enum class QrStatus { kWaiting, kScanned, kExpired, kError };

constexpr auto enum_names(QrStatus) {
  return std::array<std::string_view, 4>{"waiting", "scanned", "expired", "error"};
}

enum class LogDirection { kIn, kOut, kErr, kSys };

constexpr auto enum_names(LogDirection) {
  return std::array<std::string_view, 4>{"in", "out", "err", "sys"};
}

struct QrSessionDto {
  RemoteChannelKind channel = RemoteChannelKind::kWeChat;
  std::string qr_svg;
  std::string qr_url;
  std::optional<std::string> user_code;
  QrStatus status = QrStatus::kWaiting;
  std::string message;
  // Seconds.
  std::optional<uint64_t> expires_in;

  static void fields(auto& self, auto&& field) {
    field("channel", self.channel);
    field("qr_svg", self.qr_svg);
    field("qr_url", self.qr_url);
    field("user_code", self.user_code);
    field("status", self.status);
    field("message", self.message);
    field("expires_in", self.expires_in);
  }
};

struct RemoteLogEntry {
  std::string timestamp;
  std::string channel;
  LogDirection direction;
  std::string peer;
  std::string summary;

  static void fields(auto& self, auto&& field) {
    field("timestamp", self.timestamp);
    field("channel", self.channel);
    field("direction", self.direction);
    field("peer", self.peer);
    field("summary", self.summary);
  }
};

struct ChannelStatusDto {
  RemoteChannelKind kind;
  std::string label;
  bool configured;
  bool enabled;
  ChannelRuntimeState state;
  std::optional<std::string> account_label;
  std::optional<std::string> app_id_preview;
  uint64_t allowed_count;
  std::optional<std::string> last_error;
  std::optional<std::string> last_event_at;

  static void fields(auto& self, auto&& field) {
    field("kind", self.kind);
    field("label", self.label);
    field("configured", self.configured);
    field("enabled", self.enabled);
    field("state", self.state);
    field("account_label", self.account_label);
    field("app_id_preview", self.app_id_preview);
    field("allowed_count", self.allowed_count);
    field("last_error", self.last_error);
    field("last_event_at", self.last_event_at);
  }
};

struct RemoteOverviewDto {
  std::string default_cwd;
  RemoteSandboxMode sandbox_mode;
  RemoteReasoningEffort reasoning_effort;
  bool auto_publish_preview;
  std::string preview_base_url;
  bool app_server_warm;
  bool cloud_hub_enabled;
  std::string cloud_hub_url;
  std::string cloud_hub_device_name;
  ChannelRuntimeState cloud_hub_state;
  std::optional<std::string> cloud_hub_last_error;
  std::string pairing_code;
  UnixSeconds pairing_code_expires_at;
  bool pairing_locked;
  bool codex_cli_available;
  std::optional<std::string> codex_cli_path;
  std::vector<ChannelStatusDto> channels;
  uint64_t sessions_count;
  uint64_t active_tasks;
  std::optional<QrSessionDto> active_qr;
  // Newest first.
  std::vector<RemoteLogEntry> logs;
  // Set when the settings file could not be read at the start.
  std::optional<std::string> config_notice;

  static void fields(auto& self, auto&& field) {
    field("default_cwd", self.default_cwd);
    field("sandbox_mode", self.sandbox_mode);
    field("reasoning_effort", self.reasoning_effort);
    field("auto_publish_preview", self.auto_publish_preview);
    field("preview_base_url", self.preview_base_url);
    field("app_server_warm", self.app_server_warm);
    field("cloud_hub_enabled", self.cloud_hub_enabled);
    field("cloud_hub_url", self.cloud_hub_url);
    field("cloud_hub_device_name", self.cloud_hub_device_name);
    field("cloud_hub_state", self.cloud_hub_state);
    field("cloud_hub_last_error", self.cloud_hub_last_error);
    field("pairing_code", self.pairing_code);
    field("pairing_code_expires_at", self.pairing_code_expires_at);
    field("pairing_locked", self.pairing_locked);
    field("codex_cli_available", self.codex_cli_available);
    field("codex_cli_path", self.codex_cli_path);
    field("channels", self.channels);
    field("sessions_count", self.sessions_count);
    field("active_tasks", self.active_tasks);
    field("active_qr", self.active_qr);
    field("logs", self.logs);
    field("config_notice", self.config_notice);
  }
};

}  // namespace orvana
