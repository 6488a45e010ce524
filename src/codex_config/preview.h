#pragma once

#include <string>
#include <string_view>

#include "manifest/product.h"

namespace orvana {

// The text of config.toml with secrets and provider addresses masked. It goes by lines, so that a
// file that does not parse is masked too.
std::string sanitized_toml_preview(const Product& product, std::string_view text);

}  // namespace orvana
