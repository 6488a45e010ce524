#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "base/record.h"

// What is known about the models of a relay. Every fact carries the dated evidence behind it. The
// records are plain values, stored in the settings file and shown by the page.

namespace orvana {

enum class SupportState { kSupported, kUnsupported, kUnknown };

constexpr auto enum_names(SupportState) {
  return std::array<std::string_view, 3>{"supported", "unsupported", "unknown"};
}

struct Evidence {
  // Where the fact was read.
  std::string source;
  UnixSeconds observed_at = 0;
  // What kind of statement it is.
  std::string validation_scope;
  // Absent for a fact that is not about a claim.
  std::optional<SupportState> claim_state;
  std::optional<Json> value;

  // Values are equal only with equal types: 1 is not 1.0.
  bool operator==(const Evidence& other) const;

  static void fields(auto& self, auto&& field) {
    field("source", self.source);
    field("observed_at", self.observed_at);
    field("validation_scope", self.validation_scope);
    field("claim_state", self.claim_state);
    field("value", self.value, Absent::kOmitted);
  }
};

struct CapabilityClaim {
  SupportState state = SupportState::kUnknown;
  std::vector<Evidence> evidence;

  static void fields(auto& self, auto&& field) {
    field("state", self.state);
    field("evidence", self.evidence);
  }
};

// What Codex's own model manifest says of a model. One list of evidence stands behind them all.
struct CodexCatalogHints {
  std::optional<std::string> shell_type;
  std::optional<std::string> default_reasoning_level;
  bool non_configurable_reasoning_only = false;
  std::optional<std::string> apply_patch_tool_type;
  std::optional<uint64_t> max_context_window_tokens;
  std::optional<std::string> truncation_mode;
  std::optional<uint64_t> truncation_limit;
  std::optional<bool> prefer_websockets;
  std::optional<bool> use_responses_lite;
  std::optional<std::string> web_search_tool_type;
  std::vector<Evidence> evidence;

  static constexpr RecordRules kRules = {.default_missing_keys = true};
  static void fields(auto& self, auto&& field) {
    field("shell_type", self.shell_type);
    field("default_reasoning_level", self.default_reasoning_level);
    field("non_configurable_reasoning_only", self.non_configurable_reasoning_only);
    field("apply_patch_tool_type", self.apply_patch_tool_type);
    field("max_context_window_tokens", self.max_context_window_tokens);
    field("truncation_mode", self.truncation_mode);
    field("truncation_limit", self.truncation_limit);
    field("prefer_websockets", self.prefer_websockets);
    field("use_responses_lite", self.use_responses_lite);
    field("web_search_tool_type", self.web_search_tool_type);
    field("evidence", self.evidence);
  }
};

// What is known about one model along one path.
struct CapabilitySet {
  CapabilityClaim responses_protocol;
  CapabilityClaim chat_completions_protocol;
  CapabilityClaim anthropic_messages_protocol;
  CapabilityClaim gemini_protocol;
  CapabilityClaim text_input;
  CapabilityClaim image_input;
  CapabilityClaim streaming_output;
  CapabilityClaim standard_function_tools;
  CapabilityClaim codex_tools;
  CapabilityClaim parallel_tool_calls;
  CapabilityClaim verbosity;

  // These four are derived from `reasoning_evidence`.
  std::optional<std::string> reasoning_parameter;
  bool reasoning_parameter_conflict = false;
  bool reasoning_efforts_conflict = false;
  std::vector<std::string> reasoning_efforts;
  std::vector<Evidence> reasoning_evidence;

  std::optional<uint64_t> context_window_tokens;
  std::vector<Evidence> context_window_evidence;
  std::optional<uint64_t> max_output_tokens;
  std::vector<Evidence> max_output_evidence;
  CodexCatalogHints codex_hints;

  static constexpr RecordRules kRules = {.default_missing_keys = true};
  static void fields(auto& self, auto&& field) {
    field("responses_protocol", self.responses_protocol);
    field("chat_completions_protocol", self.chat_completions_protocol);
    field("anthropic_messages_protocol", self.anthropic_messages_protocol);
    field("gemini_protocol", self.gemini_protocol);
    field("text_input", self.text_input);
    field("image_input", self.image_input);
    field("streaming_output", self.streaming_output);
    field("standard_function_tools", self.standard_function_tools);
    field("codex_tools", self.codex_tools);
    field("parallel_tool_calls", self.parallel_tool_calls);
    field("verbosity", self.verbosity);
    field("reasoning_parameter", self.reasoning_parameter);
    field("reasoning_parameter_conflict", self.reasoning_parameter_conflict);
    field("reasoning_efforts_conflict", self.reasoning_efforts_conflict);
    field("reasoning_efforts", self.reasoning_efforts);
    field("reasoning_evidence", self.reasoning_evidence);
    field("context_window_tokens", self.context_window_tokens);
    field("context_window_evidence", self.context_window_evidence);
    field("max_output_tokens", self.max_output_tokens);
    field("max_output_evidence", self.max_output_evidence);
    field("codex_hints", self.codex_hints);
  }
};

struct ModelCapabilityRecord {
  // Records are matched on it, byte for byte.
  std::string model_id;
  std::string display_name;
  std::string vendor;
  // What the model's own declaration says.
  CapabilitySet native;
  // What the relay line declares for it. Every decision is taken on this set.
  CapabilitySet relay;
  // The evidence that the model was listed.
  std::vector<Evidence> directory_evidence;

  // A record that knows nothing but that the id was listed.
  static ModelCapabilityRecord id_only(std::string_view model_id, std::string_view source,
                                       UnixSeconds observed_at);

  static void fields(auto& self, auto&& field) {
    field("model_id", self.model_id);
    field("display_name", self.display_name);
    field("vendor", self.vendor);
    field("native", self.native);
    field("relay", self.relay);
    field("directory_evidence", self.directory_evidence);
  }
};

enum class ModelDirectoryStatus { kUnknown, kCurrent, kEmpty, kExpired, kStale, kFailed };

constexpr auto enum_names(ModelDirectoryStatus) {
  return std::array<std::string_view, 6>{"unknown", "current", "empty",
                                         "expired", "stale",   "failed"};
}

// The models of the current key as the page sees them.
struct ModelDirectory {
  std::vector<ModelCapabilityRecord> models;
  std::optional<UnixSeconds> refreshed_at;
  ModelDirectoryStatus status = ModelDirectoryStatus::kUnknown;
  std::optional<std::string> last_error;

  static void fields(auto& self, auto&& field) {
    field("models", self.models);
    field("refreshed_at", self.refreshed_at);
    field("status", self.status);
    field("last_error", self.last_error);
  }
};

}  // namespace orvana
