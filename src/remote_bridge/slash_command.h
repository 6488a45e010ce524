#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvana {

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

// Nothing for an ordinary request, which an unknown word after a slash is too. Six digits alone are
// a pairing code.
std::optional<ParsedSlashCommand> parse_slash_command(std::string_view text);

}  // namespace orvana
