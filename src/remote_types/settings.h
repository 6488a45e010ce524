#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/record.h"

// What remote-channels.json holds. A missing key takes its default, and a blank address means the
// product's own.

namespace orvana {

enum class RemoteChannelKind { kWeChat, kFeishu, kQq };

constexpr auto enum_names(RemoteChannelKind) {
  return std::array<std::string_view, 3>{"wechat", "feishu", "qq"};
}
template <>
inline constexpr bool kReadsObjectForm<RemoteChannelKind> = true;

inline constexpr std::array kRemoteChannels = {RemoteChannelKind::kWeChat,
                                               RemoteChannelKind::kFeishu, RemoteChannelKind::kQq};

// The platform's name for people.
std::string_view channel_label(RemoteChannelKind kind);

enum class RemoteSandboxMode { kWorkspaceWrite, kReadOnly };

constexpr auto enum_names(RemoteSandboxMode) {
  return std::array<std::string_view, 2>{"workspace-write", "read-only"};
}
template <>
inline constexpr bool kReadsObjectForm<RemoteSandboxMode> = true;

// "low", "medium", "high", or any other name that a model's directory declares.
class RemoteReasoningEffort {
 public:
  RemoteReasoningEffort() = default;

  // Knows the three by their Chinese names too. A blank text is none.
  static std::optional<RemoteReasoningEffort> parse(std::string_view text);
  static Result<RemoteReasoningEffort> from_text(std::string_view text);

  const std::string& text() const { return text_; }

 private:
  std::string text_ = "medium";
};

struct FastChatTurn {
  // "user" or "assistant".
  std::string role;
  std::string content;

  static void fields(auto& self, auto&& field) {
    field("role", self.role);
    field("content", self.content);
  }
};

// One chat's conversation with Codex.
struct RemoteSessionRecord {
  RemoteChannelKind channel = RemoteChannelKind::kWeChat;
  std::string peer_id;
  std::optional<std::string> thread_id;
  std::string cwd;
  std::optional<std::string> model_override;
  std::optional<std::string> context_token;
  std::optional<RemoteReasoningEffort> reasoning_effort;
  std::optional<std::string> last_preview_slug;
  std::optional<std::string> last_preview_edit_token;
  std::optional<std::string> last_preview_url;
  std::vector<FastChatTurn> fast_history;
  UnixSeconds updated_at = 0;
  // Not stored. It grows with each fresh start, which a turn that began earlier must not undo.
  uint64_t generation = 0;

  static constexpr RecordRules kRules = {.name = "RemoteSessionRecord",
                                         .default_missing_keys = true};
  static void fields(auto& self, auto&& field) {
    field("channel", self.channel);
    field("peer_id", self.peer_id);
    field("thread_id", self.thread_id);
    field("cwd", self.cwd);
    field("model_override", self.model_override);
    field("context_token", self.context_token);
    field("reasoning_effort", self.reasoning_effort);
    field("last_preview_slug", self.last_preview_slug);
    field("last_preview_edit_token", self.last_preview_edit_token);
    field("last_preview_url", self.last_preview_url);
    field("fast_history", self.fast_history);
    field("updated_at", self.updated_at);
  }
};

// What the three chat channels have in common.
struct ChannelConfig {
  bool enabled = false;
  std::vector<std::string> allowed_users;
};

struct WeChatConfig : ChannelConfig {
  std::string base_url;
  std::optional<std::string> bot_token;
  std::optional<std::string> bot_id;
  std::optional<std::string> user_id;
  // The long poll's cursor.
  std::string get_updates_buf;

  bool has_credentials() const;

  static constexpr RecordRules kRules = {.name = "WeChatConfig", .default_missing_keys = true};
  static void fields(auto& self, auto&& field) {
    field("enabled", self.enabled);
    field("base_url", self.base_url);
    field("bot_token", self.bot_token);
    field("bot_id", self.bot_id);
    field("user_id", self.user_id);
    field("get_updates_buf", self.get_updates_buf);
    field("allowed_users", self.allowed_users);
  }
};

struct FeishuConfig : ChannelConfig {
  std::string domain;
  std::optional<std::string> app_id;
  std::optional<std::string> app_secret;
  std::optional<std::string> owner_open_id;

  bool has_credentials() const;

  static constexpr RecordRules kRules = {.name = "FeishuConfig", .default_missing_keys = true};
  static void fields(auto& self, auto&& field) {
    field("enabled", self.enabled);
    field("domain", self.domain);
    field("app_id", self.app_id);
    field("app_secret", self.app_secret);
    field("owner_open_id", self.owner_open_id);
    field("allowed_users", self.allowed_users);
  }
};

struct QqConfig : ChannelConfig {
  std::optional<std::string> app_id;
  std::optional<std::string> app_secret;

  bool has_credentials() const;

  static constexpr RecordRules kRules = {.name = "QqConfig", .default_missing_keys = true};
  static void fields(auto& self, auto&& field) {
    field("enabled", self.enabled);
    field("app_id", self.app_id);
    field("app_secret", self.app_secret);
    field("allowed_users", self.allowed_users);
  }
};

struct CloudHubConfig {
  bool enabled = false;
  // As it was typed.
  std::string hub_url;
  std::optional<std::string> device_name;

  static constexpr RecordRules kRules = {.name = "CloudHubConfig", .default_missing_keys = true};
  static void fields(auto& self, auto&& field) {
    field("enabled", self.enabled);
    field("hub_url", self.hub_url);
    field("device_name", self.device_name);
  }
};

struct PersistedRemoteConfig {
  std::optional<std::string> default_cwd;
  RemoteSandboxMode sandbox_mode = RemoteSandboxMode::kWorkspaceWrite;
  RemoteReasoningEffort reasoning_effort;
  bool auto_publish_preview = false;
  std::string preview_base_url;
  CloudHubConfig cloud_hub;
  std::string pairing_code;
  UnixSeconds pairing_code_issued_at = 0;
  uint32_t pairing_failed_attempts = 0;
  WeChatConfig wechat;
  FeishuConfig feishu;
  QqConfig qq;
  // By session key.
  std::map<std::string, RemoteSessionRecord> sessions;

  ChannelConfig& channel(RemoteChannelKind kind);
  const ChannelConfig& channel(RemoteChannelKind kind) const;
  // Whether all that the channel logs in with is there, and not blank, as each section's own
  // `has_credentials` tells.
  bool has_credentials(RemoteChannelKind kind) const;

  static constexpr RecordRules kRules = {.name = "PersistedRemoteConfig",
                                         .default_missing_keys = true};
  static void fields(auto& self, auto&& field) {
    field("default_cwd", self.default_cwd);
    field("sandbox_mode", self.sandbox_mode);
    field("reasoning_effort", self.reasoning_effort);
    field("auto_publish_preview", self.auto_publish_preview);
    field("preview_base_url", self.preview_base_url);
    field("cloud_hub", self.cloud_hub);
    field("pairing_code", self.pairing_code);
    field("pairing_code_issued_at", self.pairing_code_issued_at);
    field("pairing_failed_attempts", self.pairing_failed_attempts);
    field("wechat", self.wechat);
    field("feishu", self.feishu);
    field("qq", self.qq);
    field("sessions", self.sessions);
  }
};

}  // namespace orvana
