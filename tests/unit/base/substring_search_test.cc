#include "base/substring_search.h"

#include <gtest/gtest.h>

namespace orvana {
namespace {

TEST(SubstringSearchTest, FindsEachNeedleThatStandsInTheTextWhereverItOverlapsOthers) {
  const struct {
    std::string text;
    std::vector<std::string> needles;
    std::vector<bool> found;
  } cases[] = {
      {"ushers", {"he", "she", "his", "hers"}, {true, true, false, true}},
      {"<script src='./js/app.js'>",
       {"js", "js/app.js", "app.js", "js/other.js", "pp.j"},
       {true, true, true, false, true}},
      // A needle that only a failed longer match passes over.
      {"aaab", {"aab", "aaaa", "b", "ab"}, {true, false, true, true}},
      {"名字.png", {"名字.png", "字.p", "名 字"}, {true, true, false}},
      {"", {"a", ""}, {false, true}},
      {"abc", {}, {}},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(find_substrings(test.text, test.needles, {}), test.found) << test.text;
  }
}

TEST(SubstringSearchTest, StopsWhenAsked) {
  std::stop_source stop;
  stop.request_stop();
  const std::vector<std::string> needles = {"a"};
  EXPECT_EQ(find_substrings(std::string(1 << 20, 'a'), needles, stop.get_token()), std::nullopt);
}

}  // namespace
}  // namespace orvana
