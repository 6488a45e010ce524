#include "remote_bridge/slash_command.h"

#include <algorithm>

#include "base/text.h"

namespace orvana {
namespace {

// Any white space ends it: a phone's keyboard may well type an ideographic space.
std::string_view first_word(std::string_view text) {
  std::string_view rest = text;
  while (!is_blank(first_characters(rest, 1))) rest.remove_prefix(first_characters(rest, 1).size());
  return text.substr(0, text.size() - rest.size());
}

std::string build_help() {
  std::string help =
      "Codex 手机远程指令：\n"
      "• 直接发文字：向本机 Codex 下发编程/网页/小游戏/排错任务（生成网页自动发可玩链接！）";
  for (const ChatCommand& command : chat_commands()) {
    if (command.help.empty()) continue;
    const std::string_view shown = first_word(command.words);
    help += command.usage.empty()
                ? fmt::format("\n• {}：{}", shown, command.help)
                : fmt::format("\n• {} {}：{}", shown, command.usage, command.help);
  }
  return help;
}

}  // namespace

const ChatCommand& chat_command(ParsedSlashCommand::Kind kind) {
  return *std::ranges::find(chat_commands(), kind, &ChatCommand::kind);
}

Waits waits_of(const std::optional<ParsedSlashCommand>& command) {
  return command ? chat_command(command->kind).waits : Waits::kChat;
}

const std::string& chat_commands_help() {
  static const std::string help = build_help();
  return help;
}

std::optional<ParsedSlashCommand> parse_slash_command(std::string_view text) {
  text = trim(text);
  if (text.size() == 6 && std::ranges::all_of(text, is_ascii_digit)) {
    return ParsedSlashCommand{ParsedSlashCommand::Kind::kPair, std::string(text)};
  }
  if (!text.starts_with('/')) return std::nullopt;

  const std::string word = to_ascii_lower(first_word(text));
  for (const ChatCommand& command : chat_commands()) {
    if (std::ranges::count(split(command.words, ' '), word) > 0) {
      return ParsedSlashCommand{command.kind, std::string(trim(text.substr(word.size())))};
    }
  }
  return std::nullopt;
}

}  // namespace orvana
