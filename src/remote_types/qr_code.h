#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace orvana {

// An SVG document, at least 216 pixels wide.
Result<std::string> render_qr_svg(std::string_view text);

}  // namespace orvana
