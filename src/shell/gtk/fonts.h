#pragma once

#include <string>

namespace orvana {

// Has this process, and the web processes that it starts, find the page's fonts as its style sheet
// means them, in addition to the user's own configuration: each family that the sheet names and
// the machine lacks is matched by the installed CJK family, whose Latin letters then go with its
// Chinese ones. Without it the lookups of the missing families fail one by one, and Latin text
// falls back to another family than Chinese text. Call it before any thread or process is started.
void use_own_fonts(const std::string& identifier);

}  // namespace orvana
