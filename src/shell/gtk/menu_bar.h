#pragma once

#include <webkit2/webkit2.h>

#include "shell/platform.h"

namespace orvana {

// Builds the setup's menu bar, and gives its keys to the window.
GtkWidget* build_menu_bar(const WindowSetup& setup, GtkWindow* window, WebKitWebView* view,
                          WindowDelegate& delegate);

}  // namespace orvana
