#pragma once

#include <string>
#include <string_view>

#include "manifest/product.h"

// What is shown, and stored for showing, in place of a key or a host.

namespace orvana {

// The product's key prefix, "..." and the key's last four characters, unless the key is so short
// that they would give it away.
std::string mask_api_key(const Product& product, std::string_view key);

// The URL's host with most of it starred out, and its port; "***" when there is no host.
std::string mask_host(std::string_view url);

}  // namespace orvana
