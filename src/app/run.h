#pragma once

#include <string_view>

#include "os/opener.h"
#include "shell/platform.h"

namespace orvana {

// Starts the application on the calling thread, which is its main thread, and returns when it has
// quit and its tasks have ended; after an update the process becomes the new program instead. A
// failed start ends the process with status 101.
// `product_overlay` is as for `load_product`.
void run(Platform& platform, Opener& opener, std::string_view product_overlay = "{}");

}  // namespace orvana
