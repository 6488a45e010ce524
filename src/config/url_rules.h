#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "manifest/product.h"

// Every relay, endpoint and mirror address passes through these before it is stored or used.

namespace orvana {

// An http or https address that names no user, in its serialized form, without a final slash.
Result<std::string> normalize_http_url(std::string_view text);
// The same, with "/v1" for an address that names no path.
Result<std::string> normalize_relay_base_url(std::string_view text);
// The same, with "/latest/manifest" for an address that names no path.
Result<std::string> normalize_mirror_manifest_url(std::string_view text);

// The setting when it is usable, else the product's mirror.
std::string effective_mirror_manifest_url(const Product& product,
                                          std::optional<std::string_view> setting);

// The product's relay, provided that `requested` is absent, blank or names that very relay.
Result<std::string> enforce_locked_relay_base_url(const Product& product,
                                                  std::optional<std::string_view> requested);

}  // namespace orvana
