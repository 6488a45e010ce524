#include "config/url_rules.h"

#include "support/test_product.h"

namespace orvana {
namespace {

using Case = std::pair<const char*, const char*>;

constexpr char kMalformed[] = "节点地址格式无效，请输入完整 URL";

std::string outcome(const Result<std::string>& result) {
  return result ? *result : result.error();
}

TEST(UrlRulesTest, AddressIsNormalizedOrRefusedWithItsReason) {
  const Case cases[] = {
      {"\u3000HTTPS://Relay.Alpha.TEST:443/v1/ ", "https://relay.alpha.test/v1"},
      {"http://中文.test:8443//", "http://xn--fiq228c.test:8443"},
      {"https://a.test/?a=b", "https://a.test/?a=b"},
      {" \n", "节点地址不能为空"},
      {"a.test", kMalformed},
      {"localhost:8080", "仅支持 http:// 或 https:// 协议地址"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(normalize_http_url(text)), expected);
}

TEST(UrlRulesTest, DefaultPathFillsOnlyAnEmptyOneAndComesBeforeTheQuery) {
  const Case cases[] = {
      {"https://a.test//", "https://a.test/v1"},
      {"https://a.test/api/", "https://a.test/api"},
      {"https://a.test?a=b", "https://a.test/v1?a=b"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(outcome(normalize_relay_base_url(text)), expected);
  }
}

TEST(UrlRulesTest, UnusableMirrorSettingMeansTheProductsMirror) {
  const Product product = test_product();
  EXPECT_EQ(effective_mirror_manifest_url(product, std::nullopt), product.mirror_manifest_url);
  for (const char* text : {" ", "not a url", " HTTPS://EXAMPLE.COM/CODEX/RELEASES.JSON "}) {
    EXPECT_EQ(effective_mirror_manifest_url(product, text), product.mirror_manifest_url) << text;
  }
  EXPECT_EQ(effective_mirror_manifest_url(product, "https://m.test?t=1"),
            "https://m.test/latest/manifest?t=1");
}

TEST(UrlRulesTest, RelayLockAdmitsOnlySpellingsOfTheRelay) {
  const Product product = test_product();
  const auto enforce = [&](std::optional<std::string_view> text) {
    return outcome(enforce_locked_relay_base_url(product, text));
  };
  EXPECT_EQ(enforce(std::nullopt), product.relay_url);
  for (const char* text : {" ", "https://relay.test", " HTTPS://RELAY.TEST:443/V1/"}) {
    EXPECT_EQ(enforce(text), product.relay_url) << text;
  }
  for (const char* text :
       {"http://relay.test/v1", "https://relay.test/v1/models", "https://relay.test/v1?",
        "https://relay.test#", "https://relay.test:8443/v1", "https://u@relay.test/v1",
        "https://relay.test@evil.test/v1", "https://evil.test\\@relay.test/v1"}) {
    EXPECT_EQ(enforce(text), "当前启动器已锁定官方直连专线，禁止修改中转网关") << text;
  }
  EXPECT_EQ(enforce("abc"), kMalformed);
}

}  // namespace
}  // namespace orvana
