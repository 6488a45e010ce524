#include "codex_config/preview.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "base/text.h"
#include "config/endpoints.h"

namespace orvana {
namespace {

constexpr std::string_view kMask = "***（已脱敏）***";

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::ranges::any_of(words, [&](std::string_view word) { return text.contains(word); });
}

bool ends_inside_string(std::string_view text) {
  char open = 0;
  for (const char c : text) {
    if (c == open) {
      open = 0;
    } else if (!open && (c == '"' || c == '\'')) {
      open = c;
    }
  }
  return open;
}

// What stands before the equals sign, unless there is none or it is part of a string.
std::optional<std::string_view> assigned_key(std::string_view line) {
  const std::string_view key = line.substr(0, line.find('='));
  if (key.size() == line.size() || ends_inside_string(key)) return std::nullopt;
  return key;
}

// Tells `token = "…"` and the items of a list from `max_tokens = 5` and from a table's header.
bool has_text_value(std::string_view line) {
  const auto key = assigned_key(line);
  const std::string_view value = trim(line.substr(key ? key->size() + 1 : 0));
  if (!key && value.starts_with('[') && !value.contains(',')) return false;
  return value.find_first_of("\"'[{") == 0 && contains_any(value, {"\"", "'"});
}

std::string sanitize_line(std::string_view line, std::string_view key_prefix,
                          std::string_view relay_origin) {
  const std::string lower = to_ascii_lower(line);
  if (contains_any(lower, {"bearer_token", "api_key", key_prefix}) ||
      (contains_any(lower, {"token", "secret", "password", "authorization"}) &&
       has_text_value(line))) {
    const auto key = assigned_key(line);
    if (!key || lower.find(key_prefix) < key->size()) return std::string(kMask);
    return fmt::format("{}= \"{}\"", *key, kMask);
  }
  if (line.contains('=') && contains_any(lower, {"base_url", relay_origin})) {
    return fmt::format("{}= \"{}（已隐藏）\"", line.substr(0, line.find('=')), kOfficialLineName);
  }
  return std::string(line);
}

}  // namespace

std::string sanitized_toml_preview(const Product& product, std::string_view text) {
  const std::string relay_origin = product.relay_origin();
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::vector<std::string> lines;
  for (std::string_view line : split(text, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(sanitize_line(line, product.key_prefix, relay_origin));
  }
  return fmt::format("{}", fmt::join(lines, "\n"));
}

}  // namespace orvana
