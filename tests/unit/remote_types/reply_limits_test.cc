#include "remote_types/reply_limits.h"

#include <gmock/gmock.h>

namespace orvana {
namespace {

TEST(BoundedTextTest, KeepsWholeCharactersUpToItsLimitAndNothingAfterACut) {
  BoundedText text(7);
  EXPECT_EQ(text.append("ab"), "");
  EXPECT_EQ(text.append("字字"), "ab字");
  EXPECT_EQ(text.append("c"), "");
  EXPECT_EQ(text.text(), "ab字");
  EXPECT_EQ(text.finished(), "ab字" + std::string(kCutReplyNotice));
  BoundedText whole(3);
  EXPECT_EQ(whole.append("abc"), "");
  EXPECT_EQ(whole.rest(), "abc");
  EXPECT_EQ(whole.finished(), "abc");
}

// A key that a cut would split is dropped whole, and so is what of it was held back on the way.
TEST(BoundedTextTest, ACutLeavesNoPieceOfAKeyInTheTextOrOnTheWay) {
  BoundedText text(24);
  std::string passed_on;
  for (const char* piece : {"the key is ", "sk-stand", "in-0123456789", "!"}) {
    passed_on += text.append(piece);
  }
  EXPECT_EQ(passed_on, "the key is ");
  EXPECT_EQ(text.text(), "the key is ");
  EXPECT_EQ(text.rest(), "");

  BoundedText whole(64);
  for (const char* piece : {"the key is ", "sk-stand", "in-0123456789", ", done"}) {
    passed_on = whole.append(piece);
  }
  EXPECT_EQ(passed_on, "sk-standin-0123456789, ");
  EXPECT_EQ(whole.rest(), "done");
}

}  // namespace
}  // namespace orvana
