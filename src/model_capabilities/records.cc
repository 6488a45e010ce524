#include "model_capabilities/records.h"

#include <tuple>

namespace orvana {

bool Evidence::operator==(const Evidence& other) const {
  // The library holds 1 and 1.0 equal; their texts differ.
  return std::tie(source, observed_at, validation_scope, claim_state) ==
             std::tie(other.source, other.observed_at, other.validation_scope, other.claim_state) &&
         to_json_text(value) == to_json_text(other.value);
}

}  // namespace orvana
