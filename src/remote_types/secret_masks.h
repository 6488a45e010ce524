#pragma once

#include <string>
#include <string_view>

namespace orvana {

// The id's first and last four characters, or nothing of a short one.
std::string mask_secret_id(std::string_view id);

// A service's own words, which may quote a secret that it was sent, fit for showing.
std::string hide_secret(std::string_view text, std::string_view secret);

}  // namespace orvana
