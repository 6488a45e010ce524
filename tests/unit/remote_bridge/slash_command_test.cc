#include "remote_bridge/slash_command.h"

#include <gmock/gmock.h>

#include "base/text.h"

namespace orvana {
namespace {

using enum ParsedSlashCommand::Kind;

// Whoever adds a command also tells the phone of it.
TEST(SlashCommandTest, HelpNamesEveryCommandButItselfAndPairing) {
  const std::string& help = chat_commands_help();
  for (const ChatCommand& command : chat_commands()) {
    const std::string_view word = split(command.words, ' ').front();
    const bool is_named = help.find(fmt::format("\n• {}", word)) != std::string::npos;
    EXPECT_EQ(is_named, command.kind != kHelp && command.kind != kPair) << word;
  }
  EXPECT_THAT(help, testing::StartsWith("Codex 手机远程指令：\n• 直接发文字："));
  EXPECT_THAT(help, testing::EndsWith("\n• /stop：立即中断正在运行的任务"));
}

TEST(SlashCommandTest, EachWordIsItsCommandsAndTakesWhatFollowsAsItsArgument) {
  for (const ChatCommand& command : chat_commands()) {
    EXPECT_NE(command.answer, nullptr) << command.words;
    for (const std::string_view word : split(command.words, ' ')) {
      const auto parsed = parse_slash_command(fmt::format("  {}\u3000some thing ", word));
      ASSERT_TRUE(parsed) << word;
      EXPECT_EQ(parsed->kind, command.kind) << word;
      EXPECT_EQ(parsed->argument, "some thing") << word;
    }
  }
  const std::pair<std::string_view, std::optional<ParsedSlashCommand::Kind>> cases[] = {
      {"/HELP", kHelp}, {"123456", kPair}, {"1234567", {}}, {"12345a", {}},
      {"/pairing", {}}, {"help", {}},      {"", {}},
  };
  for (const auto& [text, kind] : cases) {
    const auto parsed = parse_slash_command(text);
    EXPECT_EQ(parsed ? std::optional(parsed->kind) : std::nullopt, kind) << text;
  }
}

}  // namespace
}  // namespace orvana
