#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model_capabilities/records.h"

// What the readers of the model list and of the Codex manifest share. Private to this folder.

namespace orvana {

// A few bytes of a list become kilobytes of record, so a limit on the body is not limit enough.
inline constexpr size_t kMaxListings = 10'000;
// Each effort is repeated in the catalog. A longer list than this declares nothing.
inline constexpr size_t kMaxEfforts = 256;

// The member when it is an integer above 0.
std::optional<uint64_t> positive_member(const Json& value, std::string_view key);

// Each states a fact, if there is one to state, with a copy of `origin` as its evidence.
void declare_claim(CapabilityClaim& claim, std::optional<bool> supported, const Evidence& origin);
void declare_limit(std::optional<uint64_t>& limit, std::vector<Evidence>& evidence,
                   std::optional<uint64_t> tokens, const Evidence& origin);
// The evidence's value is built from these alone: nothing of a relay's own nesting is stored.
void declare_reasoning(CapabilitySet& set, std::optional<std::string> parameter,
                       std::optional<std::vector<std::string>> efforts, const Evidence& origin);

// `merge_record_at`, except that a display name of `earlier`'s own is kept.
ModelCapabilityRecord merge_listing(ModelCapabilityRecord earlier, ModelCapabilityRecord later,
                                    UnixSeconds now);

// One record for each id, at the place of its first listing. All were read at `now`.
std::vector<ModelCapabilityRecord> merge_repeated_listings(
    std::vector<ModelCapabilityRecord> listings, UnixSeconds now);

}  // namespace orvana
