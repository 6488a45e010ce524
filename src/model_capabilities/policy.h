#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "model_capabilities/records.h"

// What every road to the relay asks before it sends a request or writes Codex's configuration.
// What is unknown is allowed; nothing is ever replaced by another model or effort.

namespace orvana {

using ModelRecords = std::span<const ModelCapabilityRecord>;

// The first record with exactly this id, or null.
const ModelCapabilityRecord* find_model_record(std::string_view model, ModelRecords records);
std::vector<std::string> model_ids(ModelRecords records);

struct ResponsesRequestDecision {
  SupportState responses_support = SupportState::kUnknown;
  SupportState effort_support = SupportState::kUnknown;
  std::optional<std::string> reasoning_parameter;
  // The requested effort, when it may be sent.
  std::optional<std::string> reasoning_effort;

  // The refusal, when the protocol or the effort is known to be unsupported.
  Result<> ensure_usable(std::string_view model, std::optional<std::string_view> effort) const;
};

ResponsesRequestDecision responses_request_decision(std::string_view model, ModelRecords records,
                                                    std::optional<std::string_view> effort,
                                                    UnixSeconds now);

Result<> ensure_codex_tools_usable(std::string_view model, ModelRecords records, UnixSeconds now);

std::vector<std::string> supported_reasoning_efforts(std::string_view model, ModelRecords records,
                                                     UnixSeconds now);

// The preferred model unchanged, when it is one of `available`.
Result<std::string> selected_model(std::optional<std::string_view> preferred,
                                   std::span<const std::string> available);

// A digest that binds a cached directory to one relay and one key without revealing the key.
std::string credential_scope(std::string_view base_url, std::string_view key);

// The directory of `ids`, in their order, with its freshness.
ModelDirectory cached_directory_at(std::span<const std::string> ids, ModelRecords records,
                                   std::optional<UnixSeconds> updated_at,
                                   std::optional<std::string> last_error, UnixSeconds now);

// A digest of what the records say at `now`.
std::string capability_revision(ModelRecords records, UnixSeconds now);

}  // namespace orvana
