#include "remote_bridge/slash_command.h"

#include <algorithm>

#include "base/text.h"

namespace orvana {
namespace {

using enum ParsedSlashCommand::Kind;

constexpr std::pair<ParsedSlashCommand::Kind, std::string_view> kWords[] = {
    {kHelp, "/help /h /菜单 /帮助"},
    {kStatus, "/status /状态"},
    {kNew, "/new /reset /新会话"},
    {kStop, "/stop /cancel /停止"},
    {kCd, "/cd /dir /目录"},
    {kModel, "/model /模型"},
    {kEffort, "/effort /speed /速度 /思考"},
    {kFast, "/fast /快 /极速"},
    {kLs, "/ls /files /文件"},
    {kGet, "/get /send /下载 /发送"},
    {kPreview, "/preview /play /预览"},
    {kPair, "/pair /bind /绑定"},
};

// Any white space ends it: a phone's keyboard may well type an ideographic space.
std::string_view first_word(std::string_view text) {
  std::string_view rest = text;
  while (!is_blank(first_characters(rest, 1))) rest.remove_prefix(first_characters(rest, 1).size());
  return text.substr(0, text.size() - rest.size());
}

}  // namespace

std::optional<ParsedSlashCommand> parse_slash_command(std::string_view text) {
  text = trim(text);
  if (text.size() == 6 && std::ranges::all_of(text, is_ascii_digit)) {
    return ParsedSlashCommand{kPair, std::string(text)};
  }
  if (!text.starts_with('/')) return std::nullopt;

  const std::string word = to_ascii_lower(first_word(text));
  for (const auto& [kind, words] : kWords) {
    if (std::ranges::count(split(words, ' '), word) > 0) {
      return ParsedSlashCommand{kind, std::string(trim(text.substr(word.size())))};
    }
  }
  return std::nullopt;
}

}  // namespace orvana
