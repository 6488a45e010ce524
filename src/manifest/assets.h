#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url.h"

// The embedded page, and the local origin from which it is served.

namespace orvana {

inline constexpr std::string_view kLocalScheme = "orvana";
// Stands in for the scheme where a web view can serve a page only over http.
inline constexpr std::string_view kLocalHostName = "orvana.localhost";

// "orvana://localhost/".
Url local_scheme_url();

struct AssetResponse {
  std::string body;
  std::string_view media_type;
  // Only for HTML.
  std::optional<std::string> content_security_policy;
};

// Answers a request for a path of the local origin. A path that names no file gets the page.
Result<AssetResponse> serve_asset(std::string_view path);

// The policy under which `html` runs its own scripts and no others. Each nonce placeholder in it
// ("__SCRIPT_NONCE__", "__STYLE_NONCE__") is replaced by a fresh number that the policy admits.
std::string apply_content_security_policy(std::string& html,
                                          std::span<const std::string_view> script_hashes);

}  // namespace orvana
