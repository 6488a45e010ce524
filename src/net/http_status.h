#pragma once

#include <string>

namespace orvana {

// A status that is no success, with its standard phrase: "502 Bad Gateway". The peer's own phrase
// is never shown.
std::string status_text(int status);

}  // namespace orvana
