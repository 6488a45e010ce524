#pragma once

#include <span>
#include <string_view>

#include "manifest/app_context.h"
#include "os/opener.h"
#include "shell/platform.h"

namespace orvana {

// Starts the application on the calling thread, which is its main thread, and returns when it has
// quit and its tasks have ended; after an update the process becomes the new program instead. A
// failed start ends the process with status 101.
// `product_overlay` is as for `load_product`, and `version` as for `build_app_context`.
void run(Platform& platform, Opener& opener, std::string_view product_overlay = "{}",
         std::string_view version = built_version());

// Whether the only argument asks for the version. The answer is that version alone on one line,
// before any window or file is touched: an update runs the new program so before it is let in.
bool prints_version(std::span<char*> arguments, std::string_view version = built_version());

}  // namespace orvana
