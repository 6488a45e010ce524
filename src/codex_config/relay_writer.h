#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "codex_config/context.h"
#include "codex_config/inspection.h"
#include "codex_config/transaction.h"
#include "model_capabilities/policy.h"

// The only writer of the relay's settings and key.

namespace orvana {

// The refusal of whatever needs a relay key in a home that has none.
inline constexpr std::string_view kNoRelayKeyMessage = "请先验证并绑定当前配置目录的中转 API Key";

struct ApplyRelayConfigRequest {
  std::string base_url;
  // In the order of the relay's directory.
  std::vector<std::string> models;
  // Absent or blank means the key that is bound to the home.
  std::optional<std::string> api_key;
  // Absent or blank means the first model.
  std::optional<std::string> preferred_model;
  std::optional<std::string> custom_codex_home;
};

// A home that has been switched to the relay, with the model that it now runs.
struct AppliedRelayConfig {
  std::string model;
  Applied applied;
};

// Switches a home to the relay in one transaction, after taking a snapshot of it. The user's own
// keys in config.toml stay; its comments and layout do not. Refuses a home whose files are not as
// this application last left them, and one whose own login would be sent to the relay. Once the
// home has changed, what fails is no refusal but `applied.unconfirmed`.
Result<AppliedRelayConfig> apply_relay_config_internal(CodexContext& context,
                                                       const ApplyRelayConfigRequest& request,
                                                       ModelRecords records);

// Binds the key to the home without touching anything that Codex reads.
Result<Applied> save_relay_key_snapshot(CodexContext& context, const Path& home,
                                        std::string_view key);

// The preferred model, untrimmed, unless it is blank; else the first one; else the empty text.
std::string pick_default_model(std::optional<std::string_view> preferred,
                               std::span<const std::string> models);

// Whether a switch now would write the catalog that the home has. Evidence ages, so a catalog that
// matched may stop matching.
bool relay_catalog_matches(const CodexContext& context, const Path& home,
                           std::span<const std::string> models, ModelRecords records);

// Whether a switch now would leave the home's optional model settings as they are.
bool relay_config_matches_optional_capabilities(const CodexContext& context, const Path& home,
                                                std::string_view model, ModelRecords records);

}  // namespace orvana
