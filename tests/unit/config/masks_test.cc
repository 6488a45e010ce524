#include "config/masks.h"

#include "support/test_product.h"

namespace orvana {
namespace {

using Case = std::pair<const char*, const char*>;

TEST(MasksTest, KeyShowsAtMostItsLastFourCharacters) {
  const Case cases[] = {
      {" \n", "sk-..."},          {" 123456 ", "sk-..."},           {"1234567\u3000", "sk-...4567"},
      {"一二三", "sk-...一二三"}, {"一二三四五", "sk-...二三四五"},
  };
  for (const auto& [key, mask] : cases) EXPECT_EQ(mask_api_key(test_product(), key), mask);
}

TEST(MasksTest, HostKeepsOnlyItsEdgesAndItsPort) {
  const Case cases[] = {
      {"https://user:key@API.alpha.test:443/v1?key", "a***i.a***a.test"},
      {"https://x.gw.test", "*.g*.test"},
      {"https://alpha.test.", "a***a.t***t."},
      {"https://中文.test", "x***c.test"},
      {"http://relay:8080", "r***y:8080"},
      {"http://0xC0.0.2.17:3000", "192.*.*.17:3000"},
      {"http://[2001:db8::0370]:8080", "[2001:*:*:*:370]:8080"},
      {"http://[::1]", "[0:*:*:*:1]"},
      {"http://[fe80::]", "[fe80:*:*:*:0]"},
      {"http://LocalHost:11434", "localhost:11434"},
      {"http://localhost.test", "l***t.test"},
      {"relay.alpha.test", "***"},
      {"data:text/plain,hi", "***"},
      {"file:///etc/hosts", "***"},
  };
  for (const auto& [url, mask] : cases) EXPECT_EQ(mask_host(url), mask);
}

}  // namespace
}  // namespace orvana
