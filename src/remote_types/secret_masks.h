#pragma once

#include <string>
#include <string_view>

#include "base/secret_filter.h"

namespace orvana {

// The id's first and last four characters, or nothing of a short one.
std::string mask_secret_id(std::string_view id);

// A service's own words, which may quote a secret that it was sent, fit for showing.
std::string hide_secret(std::string_view text, std::string_view secret);

// The first `count` characters of `text` as valid UTF-8, masked by `secrets` before the cut so
// that no piece of a secret is left for the filter to miss.
std::string masked_prefix(const SecretFilter& secrets, std::string_view text, size_t count);

}  // namespace orvana
