#pragma once

#include <optional>
#include <string_view>

#include "base/url.h"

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

// The local page, opened on its relay tab.
Url build_diagnostics_url(const std::optional<Url>& launcher_url);

}  // namespace orvana
