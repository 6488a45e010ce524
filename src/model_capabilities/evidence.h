#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "model_capabilities/records.h"

// A fact counts only while its evidence is current. These are the rules by which evidence ages, and
// by which two descriptions of one model become one.

namespace orvana {

inline constexpr UnixSeconds kEvidenceLifetime = 86400;

// The one parameter under which an effort is ever sent.
inline constexpr std::string_view kEffortParameter = "reasoning.effort";

// What is dated in the future is not current.
constexpr bool is_current(UnixSeconds observed_at, UnixSeconds now) {
  return observed_at <= now && now - observed_at < kEvidenceLifetime;
}

std::vector<Evidence> current_evidence(std::vector<Evidence> evidence, UnixSeconds now);

// What the current evidence says. "Unsupported" outranks "supported", here and in every merge.
SupportState claim_state_at(std::span<const Evidence> evidence, UnixSeconds now);

// Derives the reasoning parameter, the efforts and their conflicts from `reasoning_evidence`.
void recompute_reasoning(CapabilitySet& set);

// The efforts that may be sent to the model of a pruned set.
std::span<const std::string> usable_efforts(const CapabilitySet& set);

// Drops the evidence that is not current, and every fact that is left without any.
void prune_set(CapabilitySet& set, UnixSeconds now);
void prune_record(ModelCapabilityRecord& record, UnixSeconds now);

// Where the two disagree, the more cautious reading stays.
void merge_claim(CapabilityClaim& target, CapabilityClaim other);
void merge_capabilities(CapabilitySet& target, CapabilitySet other);

// `incoming`, with what is still current of `existing` merged in.
ModelCapabilityRecord merge_record_at(ModelCapabilityRecord existing,
                                      ModelCapabilityRecord incoming, UnixSeconds now);

// `fresh`, with the stored knowledge of its models merged in if the credentials are the same.
std::vector<ModelCapabilityRecord> merge_records_for_scope(
    std::optional<std::string_view> stored_scope, std::string_view scope,
    std::span<const ModelCapabilityRecord> stored, std::vector<ModelCapabilityRecord> fresh,
    UnixSeconds now);

}  // namespace orvana
