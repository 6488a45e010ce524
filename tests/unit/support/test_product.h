#pragma once

#include "manifest/product.h"
#include "support/results.h"

namespace orvana {

// Settings that stay the same whatever a publisher has put into product.json.
inline Product test_product() {
  return must(load_product(R"({
    "relay_url": "https://relay.test/v1",
    "key_prefix": "sk-",
    "mirror_manifest_url": "https://mirror.test/latest/manifest",
    "placeholder_mirror_url": "https://example.com/codex/releases.json",
    "update_feed_url": null,
    "ca_file": null
  })"));
}

}  // namespace orvana
