#include "remote_types/utilities.h"

#include "support/results.h"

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

TEST(QrTest, ALinkThatIsTooLongIsAMessage) {
  EXPECT_THAT(message_of(render_qr_svg(std::string(3000, 'x'))),
              testing::StartsWith("生成二维码失败: "));
}

}  // namespace
}  // namespace orvana
