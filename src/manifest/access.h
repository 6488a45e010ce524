#pragma once

#include <optional>
#include <string_view>

#include "base/result.h"
#include "base/url.h"

// Who may call what. The table is constant, so any thread may ask.

namespace orvana {

inline constexpr std::string_view kMainWindowLabel = "main";
// The shell's own commands are named "plugin:<plugin>|<command>".
inline constexpr std::string_view kPluginPrefix = "plugin:";

struct Caller {
  std::string_view window_label;
  // The address of the calling page, when the web view vouches for one.
  std::optional<Url> page;
};

// The application's own page may call the application's commands and, in the main window, the
// shell's commands that the table lists. Any other page may call nothing.
Result<> check_command_access(std::string_view command, const Caller& caller);

// The URL, if the page may hand it to the system's opener.
Result<Url> check_opener_scope(std::string_view url);

}  // namespace orvana
