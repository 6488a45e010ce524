#include "app/navigation_guard.h"

#include "manifest/assets.h"

namespace orvana {
namespace {

bool is_real_page(const std::optional<Url>& url) {
  return url && url->scheme() != "about";
}

}  // namespace

Url resolve_local_launcher_url(bool is_development_build, const std::optional<Url>& development_url,
                               bool is_served_over_http, bool use_https) {
  if (is_development_build && is_real_page(development_url)) return *development_url;
  if (!is_served_over_http) return local_scheme_url();
  return *Url::parse(fmt::format("{}://{}/", use_https ? "https" : "http", kLocalHostName));
}

bool is_local_launcher_url(const Url& url, const std::optional<Url>& launcher_url) {
  return url.scheme() == kLocalScheme ||
         (url.is_http_or_https() && url.host()->text == kLocalHostName) ||
         (is_real_page(launcher_url) && url.has_same_origin(*launcher_url));
}

bool matches_active_origin(const Url& url, const std::optional<Url>& active_origin) {
  return active_origin && url.has_same_origin(*active_origin);
}

bool should_allow_navigation(const Url& url, const std::optional<Url>& launcher_url,
                             const std::optional<Url>& active_origin) {
  return url.scheme() == "blob" || url.scheme() == "about" ||
         is_local_launcher_url(url, launcher_url) || matches_active_origin(url, active_origin);
}

bool should_open_in_browser(const Url& url, NavigationCause cause) {
  const bool followed = cause.kind == NavigationKind::kLink || cause.kind == NavigationKind::kForm;
  return url.is_http_or_https() && cause.user_gesture && (followed || cause.new_window);
}

Url build_diagnostics_url(const std::optional<Url>& launcher_url) {
  const bool is_usable = is_real_page(launcher_url) && launcher_url->is_hierarchical();
  Url url = is_usable ? *launcher_url : local_scheme_url();
  url.set_path("/");
  url.set_query("mode=diagnostics");
  url.clear_fragment();
  return url;
}

}  // namespace orvana
