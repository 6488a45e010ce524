#include "base/secret_filter.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/json.h"
#include "base/text.h"

namespace orvana {
namespace {

constexpr size_t kShortestSecret = 8;

// The characters of a token after "Bearer ", as RFC 6750 allows them.
bool is_token_character(char c) {
  return is_ascii_digit(c) || is_ascii_letter(c) || std::string_view("-._~+/=").contains(c);
}

// Prose such as "Bearer authentication" is no token: one has digits or signs among its letters.
bool looks_like_token(std::string_view word) {
  return word.size() >= kShortestSecret &&
         std::ranges::any_of(word, [](char c) { return !is_ascii_letter(c); });
}

std::string mask_bearer_tokens(std::string_view prefix, std::string text) {
  constexpr std::string_view kScheme = "bearer";
  const std::string lower = to_ascii_lower(text);
  std::string masked;
  size_t copied = 0;
  for (size_t at = lower.find(kScheme); at != std::string::npos;
       at = lower.find(kScheme, at + kScheme.size())) {
    size_t start = at + kScheme.size();
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    size_t end = start;
    while (end < text.size() && is_token_character(text[end])) ++end;
    const std::string_view token = std::string_view(text).substr(start, end - start);
    if (start == at + kScheme.size() || !looks_like_token(token)) continue;
    masked.append(text, copied, start - copied);
    masked += mask_secret(prefix, token);
    copied = end;
    at = end - kScheme.size();
  }
  if (copied == 0) return text;
  return masked.append(text, copied);
}

}  // namespace

std::string_view cut_between_tokens(std::string_view text, size_t count) {
  const std::string_view kept = first_characters(text, count);
  if (kept.size() == text.size() || !is_token_character(text[kept.size()])) return kept;
  size_t end = kept.size();
  while (end > 0 && is_token_character(text[end - 1])) --end;
  return kept.substr(0, end);
}

size_t end_of_finished_tokens(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && is_token_character(text[end - 1])) --end;
  size_t scheme = end;
  while (scheme > 0 && (text[scheme - 1] == ' ' || text[scheme - 1] == '\t')) --scheme;
  constexpr std::string_view kScheme = "bearer";
  if (scheme >= kScheme.size() &&
      to_ascii_lower(text.substr(scheme - kScheme.size(), kScheme.size())) == kScheme) {
    return scheme - kScheme.size();
  }
  return end;
}

std::string mask_secret(std::string_view prefix, std::string_view key) {
  key = trim(key);
  return fmt::format("{}...{}", prefix, key.size() <= 6 ? "" : last_characters(key, 4));
}

void SecretFilter::hold(std::string_view secret) {
  secret = trim(secret);
  if (secret.size() < kShortestSecret) return;
  {
    std::shared_lock lock(mutex_);
    if (secrets_.contains(std::string(secret))) return;
  }
  std::unique_lock lock(mutex_);
  secrets_.emplace(secret);
}

std::string SecretFilter::mask(std::string_view text) const {
  std::string masked(text);
  {
    std::shared_lock lock(mutex_);
    for (const std::string& secret : secrets_)
      masked = replace_all(masked, secret, mask_secret(prefix_, secret));
  }
  return mask_bearer_tokens(prefix_, std::move(masked));
}

bool SecretFilter::contains_held_secret(std::string_view text) const {
  std::shared_lock lock(mutex_);
  return std::ranges::any_of(secrets_,
                             [&](const std::string& secret) { return text.contains(secret); });
}

std::string SecretFilter::mask_json(std::string_view json) const {
  std::string masked(json);
  {
    std::shared_lock lock(mutex_);
    for (const std::string& secret : secrets_) {
      const std::string shown = mask_secret(prefix_, secret);
      masked = replace_all(masked, secret, shown);
      const auto quoted = [](const std::string& text) {
        const std::string json = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
        return json.substr(1, json.size() - 2);
      };
      if (const std::string escaped = quoted(secret); escaped != secret) {
        masked = replace_all(masked, escaped, quoted(shown));
      }
    }
  }
  return mask_bearer_tokens(prefix_, std::move(masked));
}

}  // namespace orvana
