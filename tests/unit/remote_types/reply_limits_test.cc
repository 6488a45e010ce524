#include "remote_types/reply_limits.h"

#include <gmock/gmock.h>

namespace orvana {
namespace {

TEST(BoundedTextTest, KeepsWholeCharactersUpToItsLimitAndNothingAfterACut) {
  BoundedText text(7);
  EXPECT_EQ(text.append("ab"), "ab");
  EXPECT_EQ(text.append("字字"), "字");
  EXPECT_EQ(text.append("c"), "");
  EXPECT_EQ(text.text(), "ab字");
  EXPECT_EQ(text.finished(), "ab字" + std::string(kCutReplyNotice));
  BoundedText whole(3);
  EXPECT_EQ(whole.append("abc"), "abc");
  EXPECT_EQ(whole.finished(), "abc");
}

}  // namespace
}  // namespace orvana
