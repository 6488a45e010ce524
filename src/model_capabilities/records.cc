/*
 * Compares evidence by content and builds the minimal record for a listed id, so that each such
 * record has a name, a vendor and one piece of evidence.
 */
#include "model_capabilities/records.h"

#include <tuple>

#include "model_capabilities/vendor.h"

namespace orvana {

bool Evidence::operator==(const Evidence& other) const {
  // The library holds 1 and 1.0 equal; their texts differ.
  return std::tie(source, observed_at, validation_scope, claim_state) ==
             std::tie(other.source, other.observed_at, other.validation_scope, other.claim_state) &&
         to_json_text(value) == to_json_text(other.value);
}

ModelCapabilityRecord ModelCapabilityRecord::id_only(std::string_view model_id,
                                                     std::string_view source,
                                                     UnixSeconds observed_at) {
  // Both capability sets keep their defaults, so each claim is kUnknown and refuses nothing. The
  // id stands in as the display name.
  ModelCapabilityRecord record;
  record.model_id = model_id;
  record.display_name = model_id;
  record.vendor = classify_vendor(model_id);
  record.directory_evidence.push_back({.source = std::string(source),
                                       .observed_at = observed_at,
                                       .validation_scope = "model_id_only"});
  return record;
}

}  // namespace orvana
