#include "codex_config/auth_file.h"

#include "base/record.h"
#include "base/text.h"
#include "codex_config/inspection.h"

namespace orvana {
namespace {

constexpr std::string_view kKeyMember = "OPENAI_API_KEY";
constexpr std::string_view kModeMember = "auth_mode";

}  // namespace

AuthFile::AuthFile(const FileContents& bytes, SecretFilter& secrets)
    : json_(bytes ? parse_json(*bytes).value_or(nullptr) : nullptr) {
  if (const auto key = string_member(json_, kKeyMember)) secrets.hold(*key);
  // A ChatGPT login's tokens.
  if (const Json* tokens = find_member(json_, "tokens")) {
    for (const char* name : {"access_token", "refresh_token", "id_token"}) {
      if (const auto token = string_member(*tokens, name)) secrets.hold(*token);
    }
  }
}

std::string AuthFile::text_for_key(std::string_view key) {
  return to_json_text(Json{{kKeyMember, key}, {kModeMember, kApiKeyAuthMode}}, JsonStyle::kPretty);
}

std::optional<std::string> AuthFile::mode() const {
  if (auto declared = trimmed_or_none(string_member(json_, kModeMember))) return declared;
  if (stored_key()) return std::string(kApiKeyAuthMode);
  const Json* tokens = find_member(json_, "tokens");
  if (tokens && !tokens->is_null()) return "chatgpt";
  return std::nullopt;
}

std::optional<std::string> AuthFile::stored_key() const {
  return trimmed_or_none(string_member(json_, kKeyMember));
}

std::optional<std::string> AuthFile::active_key() const {
  const auto declared = string_member(json_, kModeMember);
  if (declared && !equals_ignoring_ascii_case(*declared, kApiKeyAuthMode)) return std::nullopt;
  return stored_key();
}

}  // namespace orvana
