#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "model_capabilities/records.h"

// A relay may also serve its models in the shape of Codex's own catalog. That manifest enriches
// the relay sets of the plain list; it never adds a model.

namespace orvana {

// Nothing when the document is not such a catalog.
std::optional<std::vector<ModelCapabilityRecord>> parse_codex_manifest_directory(
    const Json& document, std::string_view source, UnixSeconds now);

std::vector<ModelCapabilityRecord> merge_codex_manifest_into_directory(
    std::vector<ModelCapabilityRecord> directory,
    const std::vector<ModelCapabilityRecord>& manifest, UnixSeconds now);

}  // namespace orvana
