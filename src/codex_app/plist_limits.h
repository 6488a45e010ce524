#pragma once

#include <string_view>

namespace orvana {

// Whether a property list can be handed to libplist, which follows nesting by recursion and copies
// an object for each reference to it. A few bytes can so exhaust the stack or the memory.
bool is_within_plist_limits(std::string_view bytes);

}  // namespace orvana
