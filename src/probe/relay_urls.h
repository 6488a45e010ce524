#pragma once

#include <string_view>

#include "base/result.h"
#include "base/url.h"

// Where a relay answers what. Each keeps the query of the base address and drops its fragment.

namespace orvana {

// These two fail with the message of `normalize_relay_base_url`.
Result<Url> build_models_url(std::string_view base_url);
// The model list in the shape of Codex's own catalog.
Result<Url> build_codex_manifest_url(std::string_view base_url);

Result<Url> build_health_url(std::string_view endpoint_url);

}  // namespace orvana
