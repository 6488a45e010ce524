/*
 * Checks how the commands that a skill needs are read from its SKILL.md and looked up on the
 * machine. declared_in() turns a result of check_runtime() into one line, so that a table can pair
 * metadata with what should be read from it. The lookup has its own test, with files in a scratch
 * directory, and so has the text that quotes the requirements.
 */
#include "skill_market/runtime.h"

#include "base/text.h"
#include "support/environment.h"
#include "support/results.h"
#include "support/scratch_directory.h"

namespace orvana {
namespace {

// The metadata may be JSON on the same line or, if it begins with a line break, an indented block.
// The bins after the closing dashes belong to the body, so "body" in a result would mean that
// reading went too far.
std::string with_metadata(std::string_view metadata) {
  return fmt::format("---\nname: demo\nmetadata: {}\n---\nbins: [body]\n", metadata);
}

// "required | any of | hints", or "none".
std::string declared_in(const std::vector<std::string>& texts) {
  FileSystem files;
  const auto check = check_runtime(files, std::nullopt, texts);
  if (!check) return "none";
  const auto names = [](const std::vector<CommandCheck>& commands) {
    std::vector<std::string> names;
    for (const CommandCheck& command : commands) names.push_back(command.name);
    return join(names, ",");
  };
  return join({names(check->required), names(check->any_of), join(check->hints, ",")}, "|");
}

TEST(RuntimeTest, DeclarationsAreReadFromJsonOrElseFromFlowLists) {
  // In the second case one string ends in an escaped backslash and another holds an escaped quote
  // and a comma, which must not be mistaken for the end of a string. Of the install entries, the
  // brew one has a formula that begins with a dash, so its hint names the package p instead. The
  // last case nests 500,000 deep and must end in "none", not in an exhausted stack.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a":[{"requires":{"bins":["jq","curl",],"anyBins":["g++",7], },}]})", "curl,jq|g++|"},
      {"\n  {\"x\":\"\\\\\",\"y\":\"\\\",\",\n\n  \"requires\":{\"bins\":[\"jq\",\n  ]}}", "jq||"},
      {"\n  requires:\n    bins: [jq, 'curl' , '']\r\n# note\n    anyBins: [\"7z\"]",
       "curl,jq|7z|"},
      {"\n  bins:\n    - jq\n  anyBins: [\nother:\n  bins: [curl]", "none"},
      {R"({"requires":{"bins":["-x",".x","a b"," a","../sh","/bin/sh","é",""]}})", "none"},
      {fmt::format("\n bins: [{}]", std::string(65, 'a')), "none"},
      {R"({"install":[{"kind":"uv","package":"a","requires":{"bins":["a"]}}]})", "none"},
      {R"({"requires":{"bins":["a"]},"install":[{"kind":"brew","formula":"-f","package":"p"},)"
       R"({"kind":"node","package":"@s/n"},{"kind":"npm","package":"a;rm"},)"
       R"({"kind":"Brew","formula":"f"},{"kind":"uv","package":"u"},3]})",
       "a||brew install p,npm install -g @s/n,uv tool install u"},
      {std::string(500'000, '[') + R"({"requires":{"bins":["a"]}})" + std::string(500'000, ']'),
       "none"},
  };
  // The deeply nested case is a megabyte long, so a failure prints the first 200 bytes.
  for (const auto& [metadata, expected] : cases) {
    EXPECT_EQ(declared_in({with_metadata(metadata)}), expected) << metadata.substr(0, 200);
  }
  // The name b stands in two of the texts but once in the result, and c is left out, as its text
  // does not open with dashes.
  EXPECT_EQ(declared_in({"\uFEFF--- \nmetadata:\n bins: [b]", with_metadata("\n bins: [a, b]"),
                         "metadata:\n bins: [c]", ""}),
            "a,b||");
}

TEST(RuntimeTest, OnlyAnExecutableFileCountsAsFound) {
  const ScratchDirectory home;
  FileSystem files;
  ScopedEnvironment environment;
  // PATH holds this one directory, yet sh is expected below, so the lookup must also try places
  // beyond PATH. In the same way t-home is found below the home directory passed in, and t-link by
  // following the link to it.
  environment.set("PATH", home / "path");
  home.write("path/t-plain", "");
  home.write("path/t-directory/x", "");
  home.write(".cargo/bin/t-home", "");
  must(files.set_permissions(home / ".cargo/bin/t-home", 0700));
  std::filesystem::create_symlink(home / ".cargo/bin/t-home", home / "path/t-link");

  const std::array texts = {with_metadata("\n bins: [t-plain, t-directory, t-home, t-link, sh]")};
  const RuntimeCheck check = check_runtime(files, home.path(), texts).value();
  std::vector<std::string> found;
  for (const CommandCheck& command : check.required) {
    if (command.found) found.push_back(command.name);
  }
  EXPECT_THAT(found, testing::ElementsAre("sh", "t-home", "t-link"));
}

TEST(RuntimeTest, RequirementsAreShownAsTheyWereWritten) {
  // The name and its continuation line are dropped, while the blank line inside metadata stays.
  // The line of dots ends the frontmatter, so the second metadata is not quoted.
  EXPECT_EQ(
      declared_requirements(
          "---\r\ncompatibility: macOS \r\nname: a\n x\nmetadata:\n\n  k: v\n...\nmetadata: 1",
          "lead"),
      "lead\n\nSKILL.md 元数据 / 兼容性声明（平台原文）：\ncompatibility: macOS \nmetadata:\n\n"
      "  k: v");
  EXPECT_EQ(declared_requirements(std::nullopt, "lead"), "lead");
  EXPECT_EQ(declared_requirements("--- \nmetadata: 1\n---"), std::nullopt);
}

TEST(RuntimeTest, AnEndlessListOfCommandsIsCutShort) {
  std::string names;
  for (int i = 0; i < 10'000; ++i) names += fmt::format("tool{},", i);
  const std::string declared = declared_in({with_metadata(fmt::format("\n bins: [{}]", names))});
  // The 256 names are joined by 255 commas and the bars that follow hold none, so the split gives
  // 256 parts.
  EXPECT_EQ(split(declared, ',').size(), 256u);
}

}  // namespace
}  // namespace orvana
