#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url.h"
#include "manifest/product.h"
#include "remote_types/settings.h"

// Which service may get the relay key, and which links may be shown to the user.

namespace orvana {

struct PreviewAddresses {
  // Those of the settings, with the product's in place of a blank one.
  static PreviewAddresses from(const PersistedRemoteConfig& config, const Product& product);

  std::string preview_base_url;
  std::string hub_url;
};

// An http(s) URL without user information.
Result<Url> parse_http_url(std::string_view text);

// The service's URL: a bare origin, encrypted or on loopback. It must not be the hub's, whose login
// a published page's scripts could otherwise use. A ws(s) hub counts as http(s).
Result<Url> validate_preview_origin(const PreviewAddresses& addresses);

// The link in its normalized form, if it is exactly "/s/<slug>/" on the service's origin.
Result<std::string> validate_published_preview_url(const Url& service, std::string_view slug,
                                                   std::string_view link);

// Both checks, for a stored link before it is shown again.
Result<std::string> validate_saved_preview_url(const PreviewAddresses& addresses,
                                               std::string_view slug, std::string_view link);

}  // namespace orvana
