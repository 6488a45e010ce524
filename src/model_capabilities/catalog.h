#pragma once

#include <string_view>

#include "base/clock.h"
#include "base/json.h"
#include "model_capabilities/records.h"

// Entries of the model catalog that Codex reads. Either pointer may be null.

namespace orvana {

Json codex_catalog_entry_for_record_at(std::string_view model, const ModelCapabilityRecord* record,
                                       UnixSeconds now);

Json codex_catalog_compatibility_entry_at(std::string_view model, const CapabilitySet* relay,
                                          UnixSeconds now);

}  // namespace orvana
