#include "remote_channel/seen_set.h"
#include "remote_channel/token_cache.h"
#include "support/results.h"

namespace orvana {
namespace {

TEST(SeenSetTest, WhenFullForgetsWhatHasExpiredAndElseOnlyItsOldest) {
  SeenSet seen(3);
  const Deadline past = deadline_after(Duration::zero());
  EXPECT_TRUE(seen.insert("a") && seen.insert("brief", past) && seen.insert("brief", past));
  EXPECT_TRUE(seen.insert("b") && seen.insert("c"));
  EXPECT_FALSE(seen.insert("a"));
  EXPECT_TRUE(seen.insert("d"));
  EXPECT_FALSE(seen.insert("b") || seen.insert("c") || seen.insert("d"));
  EXPECT_TRUE(seen.insert("a"));
}

TEST(TokenCacheTest, KeepsNoTokenThatWasOnItsWayWhenTheCredentialsChanged) {
  TokenCache cache;
  int fetched = 0;
  const auto get = [&] {
    return must(cache.get_token("app", [&]() -> Result<TokenCache::Token> {
      if (++fetched == 1) cache.invalidate();
      return TokenCache::Token::expiring_in(UINT64_MAX, std::to_string(fetched));
    }));
  };
  for (const char* token : {"1", "2", "2"}) EXPECT_EQ(get(), token);
}

}  // namespace
}  // namespace orvana
