#include "remote_types/reply_chunks.h"

#include <gmock/gmock.h>

#include "remote_types/reply_limits.h"

namespace orvana {
namespace {

std::string wide(size_t count) {
  std::string text;
  while (count-- > 0) text += "字";
  return text;
}

TEST(ChunksTest, BreakBetweenLinesAndCountCharacters) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {" \n", {"（Codex 未返回可显示文本）"}},
      {" " + wide(120) + "\n", {wide(120)}},
      {wide(241), {wide(120), wide(120), wide(1)}},
      {wide(59) + "\n" + wide(60) + "\nb", {wide(59) + "\n" + wide(60), "b"}},
      {"a  \n  " + wide(118), {"a", "  " + wide(118)}},
      {"a" + std::string(300, '\n') + "b", {"a", std::string(59, '\n') + "b"}},
  };
  for (const auto& [text, chunks] : cases) EXPECT_EQ(split_text_chunks(text, 1), chunks);
}

TEST(ChunksTest, AReplyOfMoreThanTwentyIsCutAndSaysSo) {
  const std::string notice(kCutReplyNotice);
  const auto lines = [](size_t count, const std::string& line) {
    std::string text;
    while (count-- > 0) text += line + "\n";
    return text;
  };
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {wide(20 * 120), std::vector(20, wide(120))},
      {wide(20 * 120 + 1),
       [&] {
         std::vector chunks(20, wide(120));
         chunks.back() = wide(120 - 11) + notice;
         return chunks;
       }()},
      {lines(21, wide(100)),
       [&] {
         std::vector chunks(20, wide(100));
         chunks.back() += notice;
         return chunks;
       }()},
  };
  for (const auto& [text, chunks] : cases) EXPECT_EQ(split_text_chunks(text, 120), chunks);
  EXPECT_EQ(split_text_chunks(std::string(300 << 20, 'x'), 1800).size(), 20);
}

}  // namespace
}  // namespace orvana
