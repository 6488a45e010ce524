#pragma once

#include <optional>
#include <string_view>

#include "base/url.h"
#include "shell/platform.h"

// Which addresses belong in the main window: the local page, and the site of the active endpoint.

namespace orvana {

// Never loaded: on any origin, going there means "show the diagnostics page".
inline constexpr std::string_view kDiagnosticsPath = "/__orvana_diagnostics__";

Url resolve_local_launcher_url(bool is_development_build, const std::optional<Url>& development_url,
                               bool is_served_over_http, bool use_https);

bool is_local_launcher_url(const Url& url, const std::optional<Url>& launcher_url);
bool matches_active_origin(const Url& url, const std::optional<Url>& active_origin);
bool should_allow_navigation(const Url& url, const std::optional<Url>& launcher_url,
                             const std::optional<Url>& active_origin);

// Whether an address that the window refuses goes to the system browser instead. Only the user
// does that, with a click or a key: by following a link, sending a form, or asking for a new
// window. A site's frames, objects and scripts start navigations of their own, and none of them
// may open anything outside the window. The web view does not tell a frame's navigation from the
// window's, and a script that handles a click can make a frame, so a script's navigation of the
// window stays refused too.
bool should_open_in_browser(const Url& url, NavigationCause cause);

// The local page, opened on its relay tab.
Url build_diagnostics_url(const std::optional<Url>& launcher_url);

}  // namespace orvana
