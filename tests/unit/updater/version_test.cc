#include "updater/version.h"

#include <gmock/gmock.h>

namespace orvana {
namespace {

TEST(Version, FollowsSemanticPrecedence) {
  const std::vector<std::string> ascending = {
      "1.0.0-2",      "1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc-1",    "1.0.0+build-1",
      "v1.2.9",       "1.2.10",        "1.10.0",        "99999999999999999999.0.0"};
  for (size_t a = 0; a < ascending.size(); ++a) {
    for (size_t b = 0; b < ascending.size(); ++b) {
      EXPECT_EQ(Version::parse(ascending[a]).value() <= Version::parse(ascending[b]).value(),
                a <= b)
          << ascending[a] << " and " << ascending[b];
    }
  }
}

TEST(Version, RefusesOtherTexts) {
  for (const char* text :
       {"", "1.2", "1.2.3.4", "1..3", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3+<b>"}) {
    EXPECT_FALSE(Version::parse(text)) << text;
  }
}

}  // namespace
}  // namespace orvana
