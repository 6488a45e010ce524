#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "remote_types/messages.h"

namespace orvana {

struct Dispatch;

struct ParsedSlashCommand {
  enum class Kind {
    kHelp,
    kStatus,
    kNew,
    kStop,
    kCd,
    kModel,
    kEffort,
    kFast,
    kLs,
    kGet,
    kPreview,
    kPair
  };

  Kind kind;
  // What follows the command's word, trimmed.
  std::string argument;
};

// What a chat command has to wait for before it is answered.
enum class Waits {
  // Nothing at all, not even a check of the sender: it must get through whatever holds the chat.
  kNothing,
  // The chat's earlier messages, but not a turn that they started.
  kEarlierMessages,
  // The chat's turns and previews, which run one after another.
  kChat,
};

// One chat command. `chat_commands()` declares each one once, in the order of /help.
struct ChatCommand {
  ParsedSlashCommand::Kind kind;
  // Separated by spaces. The first is the one that /help shows.
  std::string_view words;
  // After the word in /help, such as "<文件>".
  std::string_view usage;
  // Its line in /help; empty for a command that /help leaves out.
  std::string_view help;
  Waits waits;
  // Runs once the command has waited. Its failure's message is the whole reply.
  Result<RemoteTurnResponse> (*answer)(const Dispatch& dispatch, std::string_view argument);
};

std::span<const ChatCommand> chat_commands();
const ChatCommand& chat_command(ParsedSlashCommand::Kind kind);

// A request that is no command waits for the chat: it is a turn.
Waits waits_of(const std::optional<ParsedSlashCommand>& command);

// The reply to /help, built from `chat_commands()`.
const std::string& chat_commands_help();

// Nothing for an ordinary request, which an unknown word after a slash is too. Six digits alone are
// a pairing code.
std::optional<ParsedSlashCommand> parse_slash_command(std::string_view text);

}  // namespace orvana
