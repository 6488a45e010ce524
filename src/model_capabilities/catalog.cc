/*
 * Builds the JSON entry that describes one model to Codex from what a relay has declared about it.
 * Fixed fields come first, then claims, reasoning levels and limits are laid over them, read from
 * a pruned copy of the relay set. The shell type alone is worked out from the stored set, because
 * it looks back past expired evidence. The caller's set stays unchanged, and the outcome depends
 * on the `now` passed in.
 */
#include "model_capabilities/catalog.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <utility>

#include "base/text.h"
#include "model_capabilities/evidence.h"

namespace orvana {
namespace {

using enum SupportState;

// The comparison is exact, so "Text" is dropped where "text" is known. A dropped hint then counts
// as never given.
void keep_if_among(std::optional<std::string>& hint,
                   std::initializer_list<std::string_view> known) {
  if (hint && std::ranges::find(known, *hint) == known.end()) hint.reset();
}

// An empty optional compares less than any number and so stays as it is. 9223372036854775807 is
// kept; one more is dropped, not clamped.
void keep_if_signed(std::optional<uint64_t>& number) {
  if (number > uint64_t{std::numeric_limits<int64_t>::max()}) number.reset();
}

// What is current at `now`, less the values that Codex cannot read: one of them, on any model,
// makes it refuse the whole home.
CapabilitySet usable_set_at(CapabilitySet set, UnixSeconds now) {
  // `now` may be a past moment, as in shell_type_at; evidence observed after it is then pruned
  // along with the expired.
  prune_set(set, now);
  CodexCatalogHints& hints = set.codex_hints;
  keep_if_among(hints.shell_type,
                {"default", "local", "shell_command", "unified_exec", "disabled"});
  keep_if_among(hints.apply_patch_tool_type, {"freeform"});
  keep_if_among(hints.web_search_tool_type, {"text", "text_and_image"});
  keep_if_among(hints.truncation_mode, {"bytes", "tokens"});
  keep_if_signed(hints.truncation_limit);
  keep_if_signed(hints.max_context_window_tokens);
  keep_if_signed(set.context_window_tokens);
  return set;
}

bool runs_codex_tools(const CapabilitySet& set) {
  return set.responses_protocol.state == kSupported && set.codex_tools.state == kSupported;
}

// The last moment, up to `now`, at which the claim had current evidence.
std::optional<UnixSeconds> last_backed_at(const CapabilityClaim& claim, UnixSeconds now) {
  std::optional<UnixSeconds> newest;
  for (const Evidence& item : claim.evidence) {
    if (item.claim_state.value_or(kUnknown) != kUnknown && item.observed_at <= now) {
      newest = std::max(newest.value_or(0), item.observed_at);
    }
  }
  if (!newest) return std::nullopt;
  // An item observed at 1000 has expired when `now` is 100000. The result is 1000 + 86400 - 1 =
  // 87399, the last second at which is_current still accepts it.
  return is_current(*newest, now) ? now : *newest + kEvidenceLifetime - 1;
}

// Without a shell Codex can do no work, and does not say why. So the shell outlives its evidence:
// it stays what it was when both claims were last backed, unless one has been denied since.
std::string shell_type_at(const CapabilitySet& relay, UnixSeconds now) {
  UnixSeconds both_backed_at = now;
  for (const CapabilityClaim* claim : {&relay.responses_protocol, &relay.codex_tools}) {
    const auto moment = last_backed_at(*claim, now);
    // Each claim is judged at its own last backed moment, so a denial newer than the last support
    // ends the shell even after that denial has itself expired.
    if (!moment || claim_state_at(claim->evidence, *moment) != kSupported) return "disabled";
    both_backed_at = std::min(both_backed_at, *moment);
  }
  // With moments 87399 and 100000 the set is read as of 87399. Both claims must hold at that one
  // moment, and without a shell hint that is current then, "unified_exec" is used.
  const CapabilitySet then = usable_set_at(relay, both_backed_at);
  return runs_codex_tools(then) ? then.codex_hints.shell_type.value_or("unified_exec") : "disabled";
}

void add_reasoning_levels(Json& entry, const CapabilitySet& set) {
  Json& levels = entry["supported_reasoning_levels"] = Json::array();
  const auto add = [&](const std::string& effort, std::string_view description) {
    // The first level becomes the default and a hinted one replaces it when reached: low, medium,
    // high with the hint medium gives low, then medium. A hint outside the list changes nothing.
    if (levels.empty() || effort == set.codex_hints.default_reasoning_level) {
      entry["default_reasoning_level"] = effort;
    }
    levels.push_back({{"effort", effort}, {"description", description}});
  };
  if (set.responses_protocol.state != kSupported) return;
  if (set.reasoning_parameter == kEffortParameter) {
    for (const std::string& effort : set.reasoning_efforts) add(effort, "当前线路目录声明");
  } else if (set.codex_hints.non_configurable_reasoning_only) {
    add("none", "使用模型默认行为（无独立推理档位）");
  }
}

// What Codex requires and a relay cannot tell.
Json fixed_fields() {
  return {
      {"description",
       "Codex 模型目录兼容项；未在当前目录声明的模型能力保持未知。兼容字段默认值不代表模型规格。"},
      {"visibility", "list"},
      {"priority", 100},
      {"additional_speed_tiers", Json::array()},
      {"service_tiers", Json::array()},
      {"base_instructions",
       "You are Codex, an expert software engineering assistant. Be concise, accurate, and verify "
       "changes with tests."},
      {"supports_reasoning_summaries", false},
      {"default_reasoning_summary", "auto"},
      {"effective_context_window_percent", 95},
      {"experimental_supported_tools", Json::array()},
  };
}

void add_claims(Json& entry, const CapabilitySet& set) {
  const SupportState responses = set.responses_protocol.state;
  // Unknown passes here but not below: a denial is needed to withhold the model, whereas the
  // optional features need a declared yes.
  entry["supported_in_api"] = responses != kUnsupported && set.codex_tools.state != kUnsupported;
  entry["support_verbosity"] = responses == kSupported && set.verbosity.state == kSupported;
  entry["supports_parallel_tool_calls"] =
      runs_codex_tools(set) && set.parallel_tool_calls.state == kSupported;
  entry["input_modalities"] = Json::array({"text"});
  if (set.image_input.state == kSupported) entry["input_modalities"].push_back("image");
}

void add_limits_and_hints(Json& entry, const CapabilitySet& set) {
  const CodexCatalogHints& hints = set.codex_hints;
  entry["web_search_tool_type"] = hints.web_search_tool_type.value_or("text");
  entry["truncation_policy"] = {{"mode", hints.truncation_mode.value_or("bytes")},
                                {"limit", hints.truncation_limit.value_or(10000)}};
  const auto add_if_known = [&](const char* key, const auto& value) {
    // This tests presence, not truth: a declared false for prefer_websockets is still written. An
    // unknown value leaves the key out instead of writing null.
    if (value) entry[key] = *value;
  };
  add_if_known("context_window", set.context_window_tokens);
  add_if_known("max_context_window", hints.max_context_window_tokens);
  add_if_known("apply_patch_tool_type", hints.apply_patch_tool_type);
  add_if_known("prefer_websockets", hints.prefer_websockets);
  add_if_known("use_responses_lite", hints.use_responses_lite);
}

}  // namespace

Json codex_catalog_entry_for_record_at(std::string_view model, const ModelCapabilityRecord* record,
                                       UnixSeconds now) {
  // The native set plays no part in the entry.
  Json entry = codex_catalog_compatibility_entry_at(model, record ? &record->relay : nullptr, now);
  if (record && !is_blank(record->display_name)) entry["display_name"] = trim(record->display_name);
  return entry;
}

Json codex_catalog_compatibility_entry_at(std::string_view model, const CapabilitySet* relay,
                                          UnixSeconds now) {
  // Used when `relay` is null; `stored` may refer to it, so it has to live as long as that
  // reference.
  const CapabilitySet unknown;
  const CapabilitySet& stored = relay ? *relay : unknown;
  const CapabilitySet set = usable_set_at(stored, now);

  Json entry = fixed_fields();
  entry["slug"] = model;
  entry["display_name"] = model;
  // Takes the stored set because the pruned one has already lost the expired evidence that
  // shell_type_at looks back on.
  entry["shell_type"] = shell_type_at(stored, now);
  add_reasoning_levels(entry, set);
  add_claims(entry, set);
  add_limits_and_hints(entry, set);
  return entry;
}

}  // namespace orvana
