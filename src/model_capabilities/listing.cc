/*
 * Turns single declarations into facts with evidence, and merges listings of the same model. The
 * declare functions skip a value that was not given, so a reader can pass on whatever it found.
 * Repeated listings are grouped by id and merged from first to last, with the reasoning evidence
 * carried apart and put back at the end.
 */
#include "model_capabilities/listing.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "model_capabilities/evidence.h"

namespace orvana {
namespace {

using Listings = std::vector<ModelCapabilityRecord*>;

// Moves out the reasoning evidence in the order that merging gives it: the latest first.
CapabilitySet take_reasoning(const Listings& listings,
                             CapabilitySet ModelCapabilityRecord::* path) {
  CapabilitySet taken;
  // For listings A, B, C a chain of merges leaves the evidence as C, B, A, since the later one is
  // the base each time. The first list in it sets the order of the efforts.
  for (auto listing = listings.rbegin(); listing != listings.rend(); ++listing) {
    auto evidence = std::exchange(((*listing)->*path).reasoning_evidence, {});
    std::ranges::move(evidence, std::back_inserter(taken.reasoning_evidence));
  }
  return taken;
}

ModelCapabilityRecord merge_all(const Listings& listings, UnixSeconds now) {
  if (listings.size() == 1) return std::move(*listings.front());
  // Only reasoning evidence can grow with each listing. Carried through every merge, it would make
  // the work quadratic.
  CapabilitySet native = take_reasoning(listings, &ModelCapabilityRecord::native);
  CapabilitySet relay = take_reasoning(listings, &ModelCapabilityRecord::relay);
  ModelCapabilityRecord merged = std::move(*listings.front());
  for (size_t i = 1; i < listings.size(); ++i) {
    merged = merge_listing(std::move(merged), std::move(*listings[i]), now);
  }
  // These sets hold nothing but reasoning evidence, so merging them leaves the other facts as they
  // are.
  merge_capabilities(merged.native, std::move(native));
  merge_capabilities(merged.relay, std::move(relay));
  return merged;
}

template <typename T>
Json value_or_null(std::optional<T> value) {
  return value ? Json(std::move(*value)) : Json();
}

}  // namespace

std::optional<uint64_t> positive_member(const Json& value, std::string_view key) {
  const auto number = unsigned_member(value, key);
  // Zero counts as not told.
  return number == 0u ? std::nullopt : number;
}

void declare_claim(CapabilityClaim& claim, std::optional<bool> supported, const Evidence& origin) {
  if (!supported) return;
  // Replaces the state instead of combining it, so a claim is meant to be declared once per set.
  claim.state = *supported ? SupportState::kSupported : SupportState::kUnsupported;
  // The origin is copied, so one origin serves many claims; the verdict goes on the copy, where
  // claim_state_at finds it.
  claim.evidence.emplace_back(origin).claim_state = claim.state;
}

void declare_limit(std::optional<uint64_t>& limit, std::vector<Evidence>& evidence,
                   std::optional<uint64_t> tokens, const Evidence& origin) {
  if (!tokens) return;
  limit = tokens;
  evidence.push_back(origin);
}

void declare_reasoning(CapabilitySet& set, std::optional<std::string> parameter,
                       std::optional<std::vector<std::string>> efforts, const Evidence& origin) {
  // An overlong list is dropped whole, not cut; a parameter given with it still counts.
  if (efforts && efforts->size() > kMaxEfforts) efforts.reset();
  if (!parameter && !efforts) return;
  Json& value = set.reasoning_evidence.emplace_back(origin).value.emplace();
  // A missing half is stored as null, which is neither a string nor an array, so
  // recompute_reasoning passes over it.
  value["parameter"] = value_or_null(std::move(parameter));
  value["efforts"] = value_or_null(std::move(efforts));
  recompute_reasoning(set);
}

ModelCapabilityRecord merge_listing(ModelCapabilityRecord earlier, ModelCapabilityRecord later,
                                    UnixSeconds now) {
  // For the id m1, an earlier "M One" is kept over a later "Other", but an earlier "m1" counts as
  // no name and gives way.
  if (earlier.display_name != earlier.model_id) {
    later.display_name = std::move(earlier.display_name);
  }
  return merge_record_at(std::move(earlier), std::move(later), now);
}

std::vector<ModelCapabilityRecord> merge_repeated_listings(
    std::vector<ModelCapabilityRecord> listings, UnixSeconds now) {
  std::vector<Listings> groups;
  std::unordered_map<std::string, size_t> group_of_id;
  for (ModelCapabilityRecord& listing : listings) {
    // Ids a, b, a give group 0 two listings and group 1 one, so records keep the order of first
    // appearance.
    const auto [group, is_new] = group_of_id.emplace(listing.model_id, groups.size());
    if (is_new) groups.emplace_back();
    // These pointers lead into `listings`, which must not be resized until merge_all has moved the
    // records out.
    groups[group->second].push_back(&listing);
  }
  std::vector<ModelCapabilityRecord> records;
  records.reserve(groups.size());
  for (const Listings& group : groups) records.push_back(merge_all(group, now));
  return records;
}

}  // namespace orvana
