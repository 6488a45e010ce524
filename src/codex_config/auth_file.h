#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/atomic_files.h"
#include "base/json.h"
#include "base/secret_filter.h"

namespace orvana {

// Codex's auth.json, wherever it lies: a home's, a snapshot's or a journal's copy. One that is
// absent or is no JSON object holds nothing. Results are trimmed.
class AuthFile {
 public:
  // Its key and its login's tokens are held by `secrets` as soon as it is read.
  AuthFile(const FileContents& bytes, SecretFilter& secrets);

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
