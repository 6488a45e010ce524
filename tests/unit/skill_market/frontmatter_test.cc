/*
 * Pins down the strict frontmatter reader by its results and exact messages, and the lenient name
 * reader by a few samples. Most cases go through description_of, which puts a value into a small
 * block and returns either the parsed description or the error, so one table can hold input and
 * outcome. The last tests cover the frame of the block, the limits on both fields and the lenient
 * reader.
 */
#include "skill_market/frontmatter.h"

#include "support/results.h"

namespace orvana {
namespace {

using namespace std::string_literals;

// The description of a block that goes on with `rest`, or the message.
std::string description_of(const std::string& rest) {
  // The body holds an unclosed bracket, so a reader that went on past the closing line would trip
  // over it.
  const auto parsed = frontmatter("---\nname: demo\ndescription: " + rest + "\n---\nbody: [\n");
  return parsed ? parsed->description : parsed.error();
}

TEST(FrontmatterTest, ReadsPastMarksCarriageReturnsCommentsAndOtherKeys) {
  // The indented name belongs to metadata and does not count as the skill's. metadata may appear
  // twice, while a second name is refused in a later test. The block is closed by three dots here.
  const auto parsed = must(
      frontmatter("\uFEFF\uFEFF---\r\n# note\r\nmetadata:\r\n  name: inner\r\nmetadata: {}\r\n\r\n"
                  "\"name\" : my-skill # why\r\ndescription: '说明'\r\n..."));
  EXPECT_EQ(parsed.name, "my-skill");
  EXPECT_EQ(parsed.description, "说明");
}

TEST(FrontmatterTest, ReadsEveryStyleOfScalar) {
  // A # starts a comment only after white space, which includes the wide space U+3000, so "C#"
  // stays whole. In the |+ case the second line break of the result comes from the one that
  // description_of adds before the closing line. In the |2- case the indentation is fixed at 2, so
  // a line indented by 4 keeps 2 spaces.
  const std::pair<std::string, std::string> cases[] = {
      {"C# at a:b\u3000# comment", "C# at a:b"},
      {"1.2.3", "1.2.3"},
      {"e5", "e5"},
      {"one\n  two\tthree\n\n  # comment\n  four\nother: x", "one two\tthree four"},
      {"\n  'on the next line'", "on the next line"},
      {R"('it''s: \n' # comment)", R"(it's: \n)"},
      {R"("\"\\\/\ \t\x41\u4E2D\U0001F600\x+9")", "\"\\/ \tA中😀\t"},
      {">\n  first\n  second\n\n  third\n    kept\n  last\n\n",
       "first second\n\nthird\n  kept\nlast\n"},
      {">- # comment\n  first\n  second", "first second"},
      {"|\n\n  first\n  # second\nother: x", "\nfirst\n# second\n"},
      {"|+\n  first\n", "first\n\n"},
      {"|2-\n    first\n  second", "  first\nsecond"},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(description_of(text), value) << text;
}

TEST(FrontmatterTest, RefusesWhatReadersCouldDisagreeAbout) {
  // Plain values that YAML readers may take for null, a boolean, a number or a structure are
  // refused. 1.2.3 and e5 pass above because they are none of these.
  for (const char* text : {"", "# c", "[a]", "&a b", "a: b", "~", "NULL", "True", "12", "-3.5",
                           ".5", "1.", "1E+3", "NaN", "-inf"}) {
    EXPECT_EQ(description_of(text), "frontmatter name 和 description 必须为字符串") << text;
  }
  // The escape \x00 is well formed, so it is the check of the finished text that refuses it. In
  // 'a'' the doubled quote stands for one quote, which leaves the string open.
  const std::pair<std::string, std::string> cases[] = {
      {"a\tb", "frontmatter 不能含制表符或空字符"},
      {"a\nother:\n  b\0"s, "frontmatter 不能含制表符或空字符"},
      {"a\ntags:\n- item", "frontmatter 字段格式无效"},
      {"a\n'name': again", "frontmatter 字段 name 重复"},
      {">x\n  a", "不支持此 frontmatter 多行标记"},
      {"|\n   a\n  b", "frontmatter 多行缩进不一致"},
      {"\"", "frontmatter 引号未闭合"},
      {"'a''", "frontmatter 引号未闭合"},
      {"'a' b", "frontmatter 引号后存在无效文本"},
      {R"("\q")", "frontmatter 含不支持的转义"},
      {R"("\)", "frontmatter 转义未完成"},
      {R"("\u中文")", "frontmatter Unicode 转义未完成"},
      {R"("\x-1")", "frontmatter Unicode 转义无效"},
      {R"("\uD800")", "frontmatter Unicode 转义无效"},
      {R"("\U00110000")", "frontmatter Unicode 转义无效"},
      {R"("a\x00")", "技能 description 必须是 1–1024 字的文本"},
      {"|", "技能 description 必须是 1–1024 字的文本"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(description_of(text), message) << text;
}

TEST(FrontmatterTest, NeedsAClosedBlockWithBothFields) {
  EXPECT_EQ(message_of(frontmatter("")), "SKILL.md 缺少 frontmatter");
  // A space after the opening dashes is enough for the block not to be recognized.
  EXPECT_EQ(message_of(frontmatter("--- \n---")), "SKILL.md 缺少 frontmatter");
  EXPECT_EQ(message_of(frontmatter("---")), "SKILL.md frontmatter 未闭合");
  EXPECT_EQ(message_of(frontmatter("---\n---\nname: a")), "SKILL.md 缺少 name");
  // The missing field is reported first, although the name A would be refused too.
  EXPECT_EQ(message_of(frontmatter("---\nname: A\n---")), "SKILL.md 缺少 description");
}

TEST(FrontmatterTest, TheNameIsFitForADirectory) {
  const auto check = [](const std::string& name) {
    // The quotes make each name a string, so 64 digits are judged as a name and not refused as a
    // number.
    return message_of(frontmatter("---\nname: '" + name + "'\ndescription: d\n---"));
  };
  for (const std::string& name :
       {""s, "../a"s, "My"s, "-a"s, "a-"s, "a--b"s, std::string(65, 'a')}) {
    EXPECT_EQ(check(name), "技能 name 必须是 1–64 位小写字母、数字和单连字符") << name;
  }
  EXPECT_EQ(check("con"), "ZIP 含不安全或 Windows 保留的路径名称");
  EXPECT_EQ(check(std::string(64, '4')), "ok");
}

TEST(FrontmatterTest, TheDescriptionIsLimitedInCharacters) {
  // 1024 copies of a character that takes three bytes in UTF-8, so 3072 bytes are still within the
  // limit.
  const std::string longest = fmt::format("{:字<1024}", "");
  EXPECT_EQ(description_of(longest), longest);
  EXPECT_EQ(description_of(longest + "a"), "技能 description 必须是 1–1024 字的文本");
}

TEST(FrontmatterTest, TheLenientReaderTakesTheFirstNameThatIsNotEmpty) {
  const auto name = extract_frontmatter_name_lenient;
  // The indented name, the junk line and the name without a value are passed over, and the later
  // name b is not reached.
  EXPECT_EQ(name("---\n name: inner\n\tjunk\nname:\nname: My Skill # c\nname: b\n---"), "My Skill");
  EXPECT_EQ(name("---\nname: \"open \n---"), "open");
  EXPECT_EQ(name("---\nname: a\n"), std::nullopt);
}

}  // namespace
}  // namespace orvana
