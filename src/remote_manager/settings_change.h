#pragma once

#include <optional>
#include <string>

#include "codex_config/context.h"
#include "remote_types/settings.h"

namespace orvana {

// What the page asks to change. What is absent stays as it is.
struct RemoteSettingsChange {
  std::optional<std::string> default_cwd;
  std::optional<RemoteSandboxMode> sandbox_mode;
  std::optional<RemoteReasoningEffort> reasoning_effort;
  std::optional<bool> auto_publish_preview;
  std::optional<std::string> preview_base_url;
  std::optional<bool> cloud_hub_enabled;
  std::optional<std::string> cloud_hub_url;
  std::optional<std::string> cloud_hub_device_name;
  bool rotate_pairing_code = false;

  // After a refusal `config` is half changed.
  Result<> apply_to(PersistedRemoteConfig& config, const CodexContext& codex) const;
};

}  // namespace orvana
