#include "codex_config/preview.h"

#include <vector>

#include "base/text.h"
#include "config/endpoints.h"

namespace orvana {
namespace {

constexpr std::string_view kMask = "***（已脱敏）***";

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

// Masks a file line by line. A secret can run on from the line that announces it.
class Sanitizer {
 public:
  explicit Sanitizer(const Product& product)
      : key_prefix_(product.key_prefix), relay_origin_(product.relay_origin()) {}

  std::string sanitize(std::string_view line) {
    if (secret_end_) {
      if (line.contains(*secret_end_)) secret_end_.reset();
      return std::string(kMask);
    }
    const std::string lower = to_ascii_lower(line);
    if (is_secret(lower)) {
      const auto key = assigned_key(line);
      secret_end_ = find_secret_end(trim(line.substr(key ? key->size() + 1 : 0)), key.has_value());
      if (!key || lower.find(key_prefix_) < key->size()) return std::string(kMask);
      return fmt::format("{}= \"{}\"", *key, kMask);
    }
    if (line.contains('=') && contains_any(lower, {"base_url", relay_origin_})) {
      return fmt::format("{}= \"{}（已隐藏）\"", line.substr(0, line.find('=')), kRelayLineName);
    }
    return std::string(line);
  }

 private:
  bool is_secret(std::string_view lower) const {
    return contains_any(lower, {"bearer_token", "api_key", key_prefix_}) ||
           (contains_any(lower, {"token", "secret", "password", "authorization", "api-key"}) &&
            has_text_value(lower));
  }

  // What the secret's last line will hold, if this is not that line.
  static std::optional<std::string_view> find_secret_end(std::string_view value, bool has_key) {
    for (const std::string_view quotes : {"\"\"\"", "'''"}) {
      if (has_key && value.starts_with(quotes) && !value.substr(3).contains(quotes)) return quotes;
    }
    // A long list is printed one item a line, so an option's value is on the next, whatever it
    // holds.
    const bool is_option = !has_key && value.starts_with("\"-") && value.ends_with("\",") &&
                           !contains_any(value, {"=", " "});
    return is_option ? std::optional<std::string_view>("") : std::nullopt;
  }

  const std::string key_prefix_;
  const std::string relay_origin_;
  std::optional<std::string_view> secret_end_;
};

}  // namespace

std::string sanitized_toml_preview(const Product& product, std::string_view text) {
  Sanitizer sanitizer(product);
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::vector<std::string> lines;
  for (std::string_view line : split(text, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(sanitizer.sanitize(line));
  }
  return fmt::format("{}", fmt::join(lines, "\n"));
}

}  // namespace orvana
