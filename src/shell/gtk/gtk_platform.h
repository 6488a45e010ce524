#pragma once

#include <memory>

#include "shell/platform.h"

namespace orvana {

// Whether WebKitWebDriver may take control of the page.
enum class Automation { kRefused, kAllowed };

// The platform of GTK 3 and WebKitGTK. It connects to the display when its window is opened.
std::unique_ptr<Platform> make_gtk_platform(Automation automation);

}  // namespace orvana
