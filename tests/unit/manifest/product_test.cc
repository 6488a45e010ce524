/*
 * Checks how load_product lays a JSON object over the built-in product values. Called without an
 * argument it gives the values that an overlay leaves alone. One test loads a good overlay, the
 * other feeds in one bad value at a time and expects the message to begin with the quoted key.
 */
#include "manifest/product.h"

#include "base/encoding.h"
#include "support/results.h"

namespace orvana {
namespace {

using testing::StartsWith;

// Base64 is applied twice: to the key bytes, then to the comment line together with that result.
// 42 bytes are accepted and 41 refused, so the length counts after both decodings.
std::string key_file(size_t key_bytes) {
  return base64_encode("untrusted comment: key\n" + base64_encode(std::string(key_bytes, 'k')) +
                       "\n");
}

TEST(ProductTest, OverlayChangesOnlyItsOwnKeys) {
  const Json overlay = {{"relay_url", "http://127.0.0.1:8080/api/v1"},
                        {"update_public_key", key_file(42)},
                        {"ca_file", nullptr}};
  const Product product = must(load_product(overlay.dump()));
  EXPECT_EQ(product.relay_origin(), "http://127.0.0.1:8080");
  EXPECT_EQ(product.update_public_key, key_file(42));
  EXPECT_EQ(product.identifier, must(load_product()).identifier);
}

TEST(ProductTest, BadValueIsRefusedByItsKey) {
  const std::pair<std::string, std::vector<Json>> cases[] = {
      {"relay_url",
       {"http://a.test/v1", "https://a.test", "https://a.test/v1/", "https://A.test/v1",
        "https://a.test:443/v1", "https://u@a.test/v1", "https://a.test/v1?x", nullptr, 5}},
      {"hub_url", {"a.test", " https://a.test", "http://127.0.0.1.test"}},
      {"update_feed_url", {"http://a.test"}},
      {"download_site", {"javascript:void(0)"}},
      {"identifier", {"orvana", "../a.b", "a..b"}},
      {"key_prefix", {"SK-", "sk", "key-"}},
      {"support_email", {"a.test", "@a.test"}},
      {"update_public_key", {"not Base64", key_file(41)}},
      {"skill_domains", {"a.test", Json::array({"a.test", "*.test"})}},
      {"ca_file", {"roots.pem"}},
      {"authors", {" "}},
  };
  for (const auto& [key, values] : cases) {
    for (const Json& value : values) {
      EXPECT_THAT(message_of(load_product(Json{{key, value}}.dump())), StartsWith('"' + key + '"'))
          << value.dump();
    }
  }
  // An unlisted key is an error too, so a misspelt one is not silently ignored.
  EXPECT_THAT(message_of(load_product(R"({"relay": ""})")), StartsWith("unknown field `relay`"));
  EXPECT_EQ(message_of(load_product("[]")), "expected one JSON object");
}

}  // namespace
}  // namespace orvana
