#pragma once

#include <string>
#include <string_view>

#include "base/url.h"
#include "manifest/product.h"

namespace orvana {

// The preview service, from the two settings as they are stored. It must be a bare origin that can
// be sent a key, and not the hub's: a published page would run beside the hub's login there.
Result<Url> validate_preview_origin(const Product& product, std::string_view preview_base_url,
                                    std::string_view hub_url);

// The link in its normal form, provided that it is exactly the service's page for that slug.
Result<std::string> validate_published_preview_url(const Url& service, std::string_view slug,
                                                   std::string_view link);

}  // namespace orvana
