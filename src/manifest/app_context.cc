#include "manifest/app_context.h"

#include "base/text.h"
#include "manifest/access.h"
#include "manifest/assets.h"

namespace orvana {

std::string_view built_version() {
  return ORVANA_VERSION;
}

Result<AppContext> build_app_context(std::string_view product_overlay, std::string_view version) {
  const Product product = TRY(load_product(product_overlay));
  const std::string name(kProductName);
  AppContext context{
      .product = product,
      .package = {.name = name,
                  .version = std::string(version),
                  .authors = product.authors,
                  .description = fmt::format("{} - {}", name, product.tagline),
                  .bundle_type = trimmed_or_none(ORVANA_BUNDLE_TYPE)},
      .main_window = {.label = kMainWindowLabel,
                      .title = name,
                      .url = *local_scheme_url().resolve("index.html"),
                      .width = 1120,
                      .height = 700,
                      .min_width = 900,
                      .min_height = 580},
      .development_url = *Url::parse("http://localhost:1420/"),
  };
  if (product.update_feed_url && product.update_public_key) {
    context.updater = {*product.update_feed_url, *product.update_public_key};
  }
  return context;
}

}  // namespace orvana
