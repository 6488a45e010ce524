#include "remote_artifact/reply_artifacts.h"

#include <gmock/gmock.h>

namespace orvana {

static void PrintTo(const ExtractedCodeArtifact& artifact, std::ostream* out) {
  *out << artifact.file_name << (artifact.is_complete ? ": " : " (cut): ") << artifact.content;
}

namespace {

std::string padded(std::string start, size_t size, std::string_view end = "") {
  start.resize(size - end.size(), 'x');
  return start.append(end);
}

const std::string kPage = padded("<!DOCTYPE html><head></head><body>蛇", 120, "</HTML>");
const std::string kHalfPage = kPage.substr(0, 100);

struct Case {
  std::string reply;
  std::vector<ExtractedCodeArtifact> files;
  std::string chat_text;
};

void check(const std::vector<Case>& cases) {
  for (const auto& [reply, files, chat_text] : cases) {
    EXPECT_EQ(extract_artifacts_from_text(reply), files) << reply;
    EXPECT_EQ(strip_extracted_file_blocks(reply), chat_text) << reply;
  }
}

TEST(ReplyArtifactsTest, FileBlocksComeFirstAndLeaveTheChatText) {
  check({
      {"", {}, ""},
      {"a<<<FILE: ../x.js >>>\n1\u3000<<<END_FILE>>>b<<<FILE:y>>>2<<<END_FILE>>>c",
       {{"../x.js", "1"}, {"y", "2"}},
       "abc"},
      {"<<<FILE: >>>1<<<END_FILE>>><<<FILE:x>>> <<<END_FILE>>><<<FILE:y>>>2<<<END_FILE>>>",
       {{"y", "2"}},
       ""},
      {"<<<FILE:x>>>1<<<END_FILE>>>\n```html\n" + kPage + "\n```\nbye", {{"x", "1"}}, "bye"},
      {"hi <<<FILE:p.html>>>\n" + kPage + " bye", {{"p.html", kPage}}, "hi  bye"},
      {"hi <<<FILE:notes.txt>>>no markup", {}, "hi"},
      {"hi <<<FILE:unfinished name", {}, "hi"},
      {kPage + "<<<FILE:x>>>no markup", {{"index.html", kPage}}, ""},
  });
}

TEST(ReplyArtifactsTest, FencedBlocksAndBareDocumentsMustLookLikePages) {
  const std::string smallest = padded("<canvas>\n  ", 60);
  const std::string bodiless = padded("<html><head>", 200, "</html>");
  const std::string too_short = padded("<html lang><style><body>", 119, "</html>");
  check({
      {"a\r\n ```HTML x\r\n" + smallest + "\r\n```\r\nb\n```htm\n" + kPage + "\n```js",
       {{"index.html", smallest}, {"index.html", kPage}},
       "a\nb"},
      {"```html\n" + padded("<canvas>", 59) + "\n```\nb", {}, "b"},
      {"``` html\n" + smallest + "\n```", {}, "``` html\n" + smallest + "\n```"},
      {"a\n```html\n" + kPage + "\nchatter", {{"index.html", kPage}}, "a"},
      {"<html> 前" + kPage + "后 ", {{"index.html", kPage}}, "<html> 前后"},
      {bodiless, {}, bodiless},
      {too_short, {}, too_short},
      {"</html>" + kHalfPage, {}, "</html>" + kHalfPage},
  });
}

TEST(ReplyArtifactsTest, AFileWhoseEndNeverCameIsMarked) {
  const std::string quoting = kHalfPage + "<script>frame.srcdoc = '<html></html>";
  const std::string scripted = quoting + "'</script></html>";
  check({
      {"<<<FILE:a.css>>>1<<<END_FILE>>><<<FILE:p.html>>>" + kHalfPage,
       {{"a.css", "1"}, {"p.html", kHalfPage, false}},
       ""},
      {"```html\n" + kHalfPage, {{"index.html", kHalfPage, false}}, ""},
      {"<<<FILE:p.html>>>" + quoting + "';", {{"p.html", quoting, false}}, "';"},
      {quoting, {{"index.html", quoting, false}}, ""},
      {"<<<FILE:app.js>>>`" + kPage, {{"app.js", "`" + kPage, false}}, ""},
      {"<<<FILE:p.html>>>" + scripted, {{"p.html", scripted, true}}, ""},
  });
}

TEST(ReplyArtifactsTest, OnlyRequestsForPagesGetTheMobileHint) {
  for (const std::string request : {"做个小游戏", "2048", "BUILD it"}) {
    EXPECT_THAT(build_mobile_context_prompt(" " + request + "\n"),
                testing::AllOf(testing::StartsWith("[手机远程场景提示："),
                               testing::EndsWith("]\n\n" + request)));
  }
  EXPECT_EQ(build_mobile_context_prompt(" 修复登录 {} 错误\n"), "修复登录 {} 错误");
}

}  // namespace
}  // namespace orvana
