#pragma once

#include <string_view>

#include "base/result.h"

namespace orvana {

// Checks both signatures of a minisign signature file: that of the package, and that of the trusted
// comment. The key and the signature are each the Base64 of the whole file.
Result<> verify_update_signature(std::string_view public_key, std::string_view signature,
                                 std::string_view package);

}  // namespace orvana
