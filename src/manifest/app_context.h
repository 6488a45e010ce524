#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url.h"
#include "manifest/product.h"

namespace orvana {

inline constexpr std::string_view kProductName = "Orvana";

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  // The kind of package that the program was built for, such as "deb".
  std::optional<std::string> bundle_type;
};

// The window opens centred, resizable and with the system's decorations. Sizes are logical pixels.
struct WindowDefinition {
  std::string_view label;
  std::string title;
  Url url;
  int width;
  int height;
  int min_width;
  int min_height;
  // Where the page is served over http, whether that is https.
  bool use_https_scheme = false;
};

struct UpdaterSettings {
  std::string feed_url;
  // The Base64 of a minisign public key file.
  std::string public_key;
};

// The application's whole configuration. It is compiled in, built once and never changed.
struct AppContext {
  Product product;
  PackageInfo package;
  WindowDefinition main_window;
  // Where a development build would load the page from.
  std::optional<Url> development_url;
  // Absent, and self-update is off, unless the product has both a feed and a key.
  std::optional<UpdaterSettings> updater;
};

// `product_overlay` is as for `load_product`.
// The version that this program was built as.
std::string_view built_version();

// `version` is the program's, which a test build may give apart from the one it was built as.
Result<AppContext> build_app_context(std::string_view product_overlay,
                                     std::string_view version = built_version());

}  // namespace orvana
