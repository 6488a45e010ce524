/*
 * Turns a document in the shape of Codex's own catalog into records whose relay sets hold what it
 * declares, and folds such records into a plain directory. Parsing keeps the entries that have a
 * slug and look like catalog entries, reads each into claims, limits and hints that share one
 * origin, then merges entries with the same slug. Folding looks records up by id, so a manifest
 * entry without a counterpart in the directory has no effect.
 */
#include "model_capabilities/codex_manifest.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/text.h"
#include "model_capabilities/evidence.h"
#include "model_capabilities/listing.h"

namespace orvana {
namespace {

// An item with none of these is from a plain list: the relay has ignored the query.
constexpr std::string_view kCatalogKeys[] = {"shell_type", "supported_reasoning_levels",
                                             "input_modalities", "context_window",
                                             "supported_in_api"};

std::optional<std::string> trimmed_member(const Json& value, std::string_view key) {
  return trimmed_or_none(string_member(value, key));
}

std::optional<std::string> trimmed_string(const Json& value) {
  return value.is_string() ? trimmed_or_none(value.get<std::string>()) : std::nullopt;
}

// The list is taken as complete: ["text"] supports text and denies image. A list without any
// usable string says nothing, and both claims stay as they were.
void read_modalities(CapabilitySet& set, const Json& list, const Evidence& origin) {
  std::unordered_set<std::string> modalities;
  for (const Json& item : list) {
    if (const auto name = trimmed_string(item)) modalities.insert(to_ascii_lower(*name));
  }
  if (modalities.empty()) return;
  declare_claim(set.text_input, modalities.contains("text"), origin);
  declare_claim(set.image_input, modalities.contains("image"), origin);
}

void read_reasoning_levels(CapabilitySet& set, const Json& list, const Evidence& origin) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> efforts;
  for (const Json& level : list) {
    auto effort = level.is_object() ? trimmed_member(level, "effort") : trimmed_string(level);
    // "none" enters `seen` before it is kept out of `efforts`, since the test below has to tell
    // ["none"] from an empty list. The levels low, none, low leave just low.
    if (effort && seen.insert(*effort).second && !equals_ignoring_ascii_case(*effort, "none")) {
      efforts.push_back(std::move(*effort));
    }
  }
  if (efforts.empty()) {
    // ["none"] makes the flag true and [] makes it false; neither leaves any reasoning evidence.
    set.codex_hints.non_configurable_reasoning_only = !seen.empty();
  } else {
    declare_reasoning(set, std::string(kEffortParameter), std::move(efforts), origin);
  }
}

CodexCatalogHints read_hints(const Json& entry, const Evidence& origin) {
  CodexCatalogHints hints;
  hints.default_reasoning_level = trimmed_member(entry, "default_reasoning_level");
  hints.apply_patch_tool_type = trimmed_member(entry, "apply_patch_tool_type");
  hints.max_context_window_tokens = positive_member(entry, "max_context_window");
  if (const Json* truncation = object_member(entry, "truncation_policy")) {
    hints.truncation_mode = trimmed_member(*truncation, "mode");
    hints.truncation_limit = positive_member(*truncation, "limit");
  }
  hints.prefer_websockets = bool_member(entry, "prefer_websockets");
  hints.use_responses_lite = bool_member(entry, "use_responses_lite");
  hints.web_search_tool_type = trimmed_member(entry, "web_search_tool_type");
  // Added even when no hint was found. The hints share this one item: merging ignores hints
  // without evidence, and pruning clears them together once it expires.
  hints.evidence.push_back(origin);
  return hints;
}

CapabilitySet read_relay_set(const Json& entry, const Evidence& origin) {
  CapabilitySet set;
  // Has to come first: the shell type and the flag for reasoning without levels are written into
  // these hints further down, and this assignment would wipe them.
  set.codex_hints = read_hints(entry, origin);
  // Being listed counts as support unless the entry says otherwise. The claims that follow stay
  // unknown when their member is absent.
  declare_claim(set.responses_protocol, bool_member(entry, "supported_in_api").value_or(true),
                origin);
  declare_claim(set.parallel_tool_calls, bool_member(entry, "supports_parallel_tool_calls"),
                origin);
  declare_claim(set.verbosity, bool_member(entry, "support_verbosity"), origin);
  declare_limit(set.context_window_tokens, set.context_window_evidence,
                positive_member(entry, "context_window"), origin);
  if (const auto shell = trimmed_member(entry, "shell_type")) {
    // "disabled", in any letter case, denies the Codex tools and is not kept as a hint. Another
    // name supports them and is kept.
    const bool has_shell = !equals_ignoring_ascii_case(*shell, "disabled");
    declare_claim(set.codex_tools, has_shell, origin);
    if (has_shell) set.codex_hints.shell_type = shell;
  }
  if (const Json* list = array_member(entry, "input_modalities")) {
    read_modalities(set, *list, origin);
  }
  if (const Json* list = array_member(entry, "supported_reasoning_levels")) {
    read_reasoning_levels(set, *list, origin);
  }
  return set;
}

}  // namespace

std::optional<std::vector<ModelCapabilityRecord>> parse_codex_manifest_directory(
    const Json& document, std::string_view source, UnixSeconds now) {
  const Json* entries = array_member(document, "models");
  if (!entries || entries->size() > kMaxListings) return std::nullopt;
  const Evidence origin{.source = fmt::format("{}.codex_manifest", source),
                        .observed_at = now,
                        .validation_scope = "declared_codex_manifest"};

  std::vector<ModelCapabilityRecord> listings;
  for (const Json& entry : *entries) {
    const auto slug = trimmed_member(entry, "slug");
    const auto has_key = [&](std::string_view key) { return entry.contains(key); };
    if (!slug || std::ranges::none_of(kCatalogKeys, has_key)) continue;
    auto& record = listings.emplace_back(ModelCapabilityRecord::id_only(*slug, source, now));
    record.display_name = trimmed_member(entry, "display_name").value_or(*slug);
    record.relay = read_relay_set(entry, origin);
  }
  // There were entries but none was usable, so this is not such a catalog. An empty `models` list
  // passes and gives an empty vector.
  if (listings.empty() && !entries->empty()) return std::nullopt;
  return merge_repeated_listings(std::move(listings), now);
}

std::vector<ModelCapabilityRecord> merge_codex_manifest_into_directory(
    std::vector<ModelCapabilityRecord> directory,
    const std::vector<ModelCapabilityRecord>& manifest, UnixSeconds now) {
  // The keys are views into the ids of `manifest`, which must stay unchanged while the map is in
  // use.
  std::unordered_map<std::string_view, const ModelCapabilityRecord*> entries;
  for (const ModelCapabilityRecord& entry : manifest) entries[entry.model_id] = &entry;
  for (ModelCapabilityRecord& record : directory) {
    if (const auto entry = entries.find(record.model_id); entry != entries.end()) {
      // The directory record goes in as the earlier listing, so its display name wins unless it
      // merely repeats the id.
      record = merge_listing(std::move(record), *entry->second, now);
    }
  }
  return directory;
}

}  // namespace orvana
