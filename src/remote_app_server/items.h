#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/secret_filter.h"
#include "remote_types/reply_limits.h"

// Reading what Codex reports of a turn. `app-server` and `exec` spell the same things differently,
// and all of this knows both spellings.

namespace orvana {

// The first of these members that is present, when that one is a string. Each is a path of names,
// as in "error.message".
std::optional<std::string> first_present_text(const Json& value,
                                              std::initializer_list<std::string_view> members);

// The message of an error event, trimmed. It may be empty.
std::optional<std::string> extract_error_message(const Json& event);

enum class ItemKind { kAgentMessage, kCommand, kFileChange, kWebSearch, kOther };

ItemKind item_kind(const Json& item);

// The status line for an item that starts, if it is worth one. What it quotes is masked before it
// is cut short.
std::optional<std::string> describe_item_progress(const Json& item, const SecretFilter& secrets);

// What the completed items of one turn add up to.
class CompletedItems {
 public:
  // Returns the paths that no earlier item has changed.
  std::vector<std::string> add(const Json& item);

  // The agent's messages, as paragraphs, as far as they fit in a reply. Empty when it has said
  // nothing.
  std::string text() const { return text_.finished(); }
  const std::vector<std::string>& changed_files() const { return changed_files_; }

 private:
  BoundedText text_;
  std::vector<std::string> changed_files_;
};

}  // namespace orvana
