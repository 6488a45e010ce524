#include "remote_types/secret_masks.h"

#include <fmt/format.h>

#include "base/text.h"

namespace orvana {

std::string mask_secret_id(std::string_view id) {
  id = trim(id);
  if (count_characters(id) <= 6) return "***";
  return fmt::format("{}...{}", first_characters(id, 4), last_characters(id, 4));
}

std::string hide_secret(std::string_view text, std::string_view secret) {
  secret = trim(secret);
  // No real one is this short, and a mistyped one may well be a word of the message.
  return secret.size() < 12 ? std::string(text) : replace_all(text, secret, "***");
}

std::string masked_prefix(const SecretFilter& secrets, std::string_view text, size_t count) {
  return to_valid_utf8(first_characters(secrets.mask(text), count));
}

}  // namespace orvana
