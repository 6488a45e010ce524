#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codex_config/context.h"
#include "model_capabilities/records.h"

namespace orvana {

// The launcher's settings as they were when a message arrived.
struct BridgeRuntimeContext {
  std::optional<std::string> custom_codex_app_path;
  std::optional<std::string> custom_codex_home;
  std::vector<std::string> former_codex_homes;
  std::optional<std::string> preferred_model;
  std::vector<std::string> available_models;
  std::vector<ModelCapabilityRecord> capabilities;
  // Of the relay key that the models belong to.
  std::optional<std::string> credential_scope;
  bool direct_connection = false;

  // Both refuse once the key has changed, which it may while a request waits.
  Result<> ensure_credential_scope(const Product& product,
                                   const std::optional<std::string>& key) const;
  Result<> ensure_current_credential(const CodexContext& codex) const;
};

// Any thread may call it, but not while it holds another lock. It fails when the Codex home in use
// cannot be resolved.
using BridgeContextProvider = std::function<Result<BridgeRuntimeContext>()>;

}  // namespace orvana
