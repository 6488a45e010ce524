#pragma once

#include "app/dispatcher.h"
#include "app/services.h"

namespace orvana {

// Opens the window with its menu, its initialization script and its navigation guard.
Result<> create_main_window(Services& services, const Dispatcher& dispatcher);

// Has the window leave any endpoint's site for the diagnostics page, once the caller has returned.
void navigate_to_diagnostics(Services& services);

}  // namespace orvana
