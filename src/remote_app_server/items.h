#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

// Reading the items of a turn, which `app-server` and `exec` report alike but for their spelling.

namespace orvana {

bool is_command_item(const Json& item);

// The status line for an item that starts, if it deserves one.
std::optional<std::string> describe_item_progress(const Json& item);

// The `message` of an error event, else the one inside its `error`; trimmed.
std::optional<std::string> extract_error_message(const Json& event);

// What the completed items of a turn add up to.
struct CompletedItems {
  // Gives the paths that are new. Only a file change that did not fail has any.
  std::vector<std::string> add(const Json& item);
  // The agent's messages, with an empty line between them.
  std::string text() const;

  std::vector<std::string> agent_texts;
  std::vector<std::string> changed_files;
};

}  // namespace orvana
