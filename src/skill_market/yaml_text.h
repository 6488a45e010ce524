#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace orvana {

// The value of a plain or quoted scalar on one line, which a comment may follow. A plain one that
// YAML could read as anything but a string is refused.
Result<std::string> yaml_text(std::string_view scalar);

}  // namespace orvana
