#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/atomic_files.h"
#include "base/json.h"

namespace orvana {

// Codex's auth.json. One that is absent or is no JSON object holds nothing. Results are trimmed.
class AuthFile {
 public:
  explicit AuthFile(const FileContents& bytes);

  // The file that makes Codex use this key.
  static std::string text_for_key(std::string_view key);

  // The declared mode, else "apikey" or "chatgpt" by what the file holds.
  std::optional<std::string> mode() const;
  std::optional<std::string> stored_key() const;
  // The stored key, unless the file declares another mode.
  std::optional<std::string> active_key() const;

 private:
  Json json_;
};

}  // namespace orvana
