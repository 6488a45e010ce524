/*
 * Ages evidence and merges descriptions of one model. Claim states and reasoning can be derived
 * again from their evidence, while token limits and hints are stored beside theirs and vanish with
 * the last of it. Pruning drops what has expired and derives the rest again; merging joins the
 * evidence and settles disagreements. Pruning has to come before merging, because merge_claim
 * combines states as they stand and does not ask whether their evidence is still current.
 */
#include "model_capabilities/evidence.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace orvana {
namespace {

// Pruning and merging walk this table. A claim added to CapabilitySet but not here would neither
// age nor be merged.
constexpr CapabilityClaim CapabilitySet::* kClaims[] = {
    &CapabilitySet::responses_protocol,
    &CapabilitySet::chat_completions_protocol,
    &CapabilitySet::anthropic_messages_protocol,
    &CapabilitySet::gemini_protocol,
    &CapabilitySet::text_input,
    &CapabilitySet::image_input,
    &CapabilitySet::streaming_output,
    &CapabilitySet::standard_function_tools,
    &CapabilitySet::codex_tools,
    &CapabilitySet::parallel_tool_calls,
    &CapabilitySet::verbosity,
};

// Unknown gives way to the other value; otherwise unsupported wins. Swapping the two changes
// nothing, so evidence can be folded in any order.
SupportState combine(SupportState a, SupportState b) {
  return a == SupportState::kUnknown || b == SupportState::kUnsupported ? b : a;
}

// Whether any evidence is left.
bool drop_expired(std::vector<Evidence>& evidence, UnixSeconds now) {
  evidence = current_evidence(std::move(evidence), now);
  return !evidence.empty();
}

// Of items that differ only in when they were observed, one stays, in the place of the first, with
// the newest time: a refresh that learns nothing new adds nothing, and what earlier refreshes piled
// up is folded together.
void append_without_duplicates(std::vector<Evidence>& target, std::vector<Evidence> other) {
  const auto key = [](const Evidence& item) {
    return to_json_text(item.source) + to_json_text(item.validation_scope) +
           to_json_text(item.claim_state) + to_json_text(item.value);
  };
  std::vector<Evidence> kept;
  std::unordered_map<std::string, size_t> places;
  const auto keep = [&](Evidence& item) {
    // The key is built before the item is moved from, and an index is stored because `kept`
    // reallocates as it grows. Equal items dated 100 and 500 leave one dated 500.
    const auto [place, added] = places.emplace(key(item), kept.size());
    if (added) {
      kept.push_back(std::move(item));
    } else {
      UnixSeconds& observed_at = kept[place->second].observed_at;
      observed_at = std::max(observed_at, item.observed_at);
    }
  };
  for (Evidence& item : target) keep(item);
  for (Evidence& item : other) keep(item);
  target = std::move(kept);
}

// The names of the first list that every other list has too.
std::vector<std::string> common_names(const std::vector<const Json*>& lists) {
  // For each name, how many lists in a row have it, counted from the first.
  std::unordered_map<std::string, size_t> streaks;
  for (size_t i = 0; i < lists.size(); ++i) {
    for (const Json& name : *lists[i]) {
      if (!name.is_string()) continue;
      // A name advances only if all the lists before this one had it, and a repeat within a list
      // does not count twice. For [low, medium, high], [medium, medium] and [medium, high], medium
      // goes 1, 2, 3 while low and high stop at 1.
      if (size_t& streak = streaks[name.get<std::string>()]; streak == i) ++streak;
    }
  }
  std::vector<std::string> common;
  // Needs at least one list, which recompute_reasoning checks before the call. The result follows
  // the order of this first list.
  for (const Json& name : *lists.front()) {
    if (name.is_string() && streaks[name.get<std::string>()] == lists.size()) {
      common.push_back(name.get<std::string>());
    }
  }
  return common;
}

void keep_smaller(std::optional<uint64_t>& target, std::optional<uint64_t> other) {
  // 128000 against 200000 leaves 128000. A side without a number neither lowers nor clears the
  // other.
  if (other) target = std::min(target.value_or(*other), *other);
}

template <typename T>
void keep_if_agreed(std::optional<T>& target, std::optional<T> other) {
  if (!target) {
    target = std::move(other);
  } else if (other && other != target) {
    target.reset();
  }
}

void merge_hints(CodexCatalogHints& target, CodexCatalogHints other) {
  // Hints count as given only if they have evidence. Without these two checks a side that never
  // had hints would take part in the `&=` below and could switch the flag off.
  if (other.evidence.empty()) return;
  if (target.evidence.empty()) {
    target = std::move(other);
    return;
  }
  keep_if_agreed(target.shell_type, std::move(other.shell_type));
  keep_if_agreed(target.default_reasoning_level, std::move(other.default_reasoning_level));
  keep_if_agreed(target.apply_patch_tool_type, std::move(other.apply_patch_tool_type));
  keep_if_agreed(target.truncation_mode, std::move(other.truncation_mode));
  keep_if_agreed(target.web_search_tool_type, std::move(other.web_search_tool_type));
  keep_if_agreed(target.prefer_websockets, other.prefer_websockets);
  keep_if_agreed(target.use_responses_lite, other.use_responses_lite);
  keep_smaller(target.max_context_window_tokens, other.max_context_window_tokens);
  keep_smaller(target.truncation_limit, other.truncation_limit);
  target.non_configurable_reasoning_only &= other.non_configurable_reasoning_only;
  append_without_duplicates(target.evidence, std::move(other.evidence));
}

}  // namespace

std::vector<Evidence> current_evidence(std::vector<Evidence> evidence, UnixSeconds now) {
  std::erase_if(evidence, [&](const Evidence& item) { return !is_current(item.observed_at, now); });
  return evidence;
}

SupportState claim_state_at(std::span<const Evidence> evidence, UnixSeconds now) {
  SupportState state = SupportState::kUnknown;
  for (const Evidence& item : evidence) {
    // When nothing is current the result stays unknown. `now` may lie in the past, and items
    // observed after it are then passed over.
    if (item.claim_state && is_current(item.observed_at, now)) {
      state = combine(state, *item.claim_state);
    }
  }
  return state;
}

void recompute_reasoning(CapabilitySet& set) {
  std::optional<std::string> parameter;
  bool parameter_conflict = false;
  std::vector<const Json*> effort_lists;
  for (const Evidence& item : set.reasoning_evidence) {
    if (!item.value) {
      // An item without a value cannot be compared with the rest, so it counts as a conflict.
      parameter_conflict = true;
      continue;
    }
    if (auto declared = string_member(*item.value, "parameter")) {
      // Once set, the conflict stays, whatever follows. An item that names no parameter does not
      // disagree with one that does.
      parameter_conflict |= parameter && parameter != declared;
      parameter = std::move(declared);
    }
    // These pointers lead into `reasoning_evidence`, which must stay unchanged until common_names
    // is done.
    if (const Json* efforts = array_member(*item.value, "efforts")) effort_lists.push_back(efforts);
  }

  set.reasoning_parameter = std::move(parameter);
  set.reasoning_efforts =
      effort_lists.empty() ? std::vector<std::string>() : common_names(effort_lists);
  set.reasoning_parameter_conflict = parameter_conflict;
  // [low, high] and [medium] share nothing, which is a conflict; having no list at all is not.
  set.reasoning_efforts_conflict = !effort_lists.empty() && set.reasoning_efforts.empty();
  // Either conflict clears both, so even an agreed parameter goes when the efforts clash.
  if (set.reasoning_parameter_conflict || set.reasoning_efforts_conflict) {
    set.reasoning_parameter.reset();
    set.reasoning_efforts.clear();
  }
}

void prune_set(CapabilitySet& set, UnixSeconds now) {
  for (const auto member : kClaims) {
    CapabilityClaim& claim = set.*member;
    drop_expired(claim.evidence, now);
    claim.state = claim_state_at(claim.evidence, now);
  }
  drop_expired(set.reasoning_evidence, now);
  recompute_reasoning(set);
  // Evidence from declare_limit carries no number, so the limit cannot be worked out afresh. It
  // stays as long as one item is current.
  if (!drop_expired(set.context_window_evidence, now)) set.context_window_tokens.reset();
  if (!drop_expired(set.max_output_evidence, now)) set.max_output_tokens.reset();
  if (!drop_expired(set.codex_hints.evidence, now)) set.codex_hints = {};
}

void prune_record(ModelCapabilityRecord& record, UnixSeconds now) {
  prune_set(record.native, now);
  prune_set(record.relay, now);
  drop_expired(record.directory_evidence, now);
}

void merge_claim(CapabilityClaim& target, CapabilityClaim other) {
  target.state = combine(target.state, other.state);
  append_without_duplicates(target.evidence, std::move(other.evidence));
}

void merge_capabilities(CapabilitySet& target, CapabilitySet other) {
  for (const auto member : kClaims) merge_claim(target.*member, std::move(other.*member));
  append_without_duplicates(target.reasoning_evidence, std::move(other.reasoning_evidence));
  // Must follow the append, since the parameter, the efforts and the conflicts are derived from
  // the joined evidence.
  recompute_reasoning(target);
  keep_smaller(target.context_window_tokens, other.context_window_tokens);
  append_without_duplicates(target.context_window_evidence,
                            std::move(other.context_window_evidence));
  keep_smaller(target.max_output_tokens, other.max_output_tokens);
  append_without_duplicates(target.max_output_evidence, std::move(other.max_output_evidence));
  merge_hints(target.codex_hints, std::move(other.codex_hints));
}

ModelCapabilityRecord merge_record_at(ModelCapabilityRecord existing,
                                      ModelCapabilityRecord incoming, UnixSeconds now) {
  // A denial observed 90000 seconds ago is past its lifetime of 86400 and must not outrank a fresh
  // yes. `incoming` is taken as it is.
  prune_record(existing, now);
  // `incoming` is the base: its id and names stay, and its evidence comes first, which decides the
  // order of the efforts.
  merge_capabilities(incoming.native, std::move(existing.native));
  merge_capabilities(incoming.relay, std::move(existing.relay));
  append_without_duplicates(incoming.directory_evidence, std::move(existing.directory_evidence));
  return incoming;
}

std::vector<ModelCapabilityRecord> merge_records_for_scope(
    std::optional<std::string_view> stored_scope, std::string_view scope,
    std::span<const ModelCapabilityRecord> stored, std::vector<ModelCapabilityRecord> fresh,
    UnixSeconds now) {
  // A missing stored scope differs from any scope, so nothing is carried over then.
  if (stored_scope != scope) return fresh;
  std::unordered_map<std::string_view, const ModelCapabilityRecord*> first_with_id;
  for (const ModelCapabilityRecord& record : stored) {
    first_with_id.emplace(record.model_id, &record);
  }
  // `fresh` decides which models there are; a stored one that is no longer listed is left behind.
  for (ModelCapabilityRecord& record : fresh) {
    if (const auto known = first_with_id.find(record.model_id); known != first_with_id.end()) {
      record = merge_record_at(*known->second, std::move(record), now);
    }
  }
  return fresh;
}

}  // namespace orvana
