#include "codex_config/config_toml.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "base/text.h"

namespace orvana {
namespace {

// The library walks tables recursively, and puts no limit on the parts of a dotted key.
constexpr size_t kMaxNesting = 32;

// The text after the string that it starts with.
std::string_view skip_string(std::string_view text) {
  const char quote = text.front();
  const bool multi_line = text.starts_with(std::string(3, quote));
  const std::string_view delimiter = text.substr(0, multi_line ? 3 : 1);
  size_t end = delimiter.size();
  while (end < text.size() && !text.substr(end).starts_with(delimiter)) {
    end += quote == '"' && text[end] == '\\' ? 2 : 1;
  }
  // Quotes right before a triple one belong to the string.
  end = multi_line ? text.find_first_not_of(quote, end) : end + 1;
  return text.substr(std::min(end, text.size()));
}

// Takes a string, a comment or else one byte off a text that is not empty.
std::string_view take_token(std::string_view& text) {
  size_t size = 1;
  if (text.front() == '"' || text.front() == '\'') size = text.size() - skip_string(text).size();
  if (text.front() == '#') size = std::min(text.find('\n'), text.size());
  return std::exchange(text, text.substr(size)).substr(0, size);
}

// Counts brackets, and the dots of each key. It need only be right as far as the text is valid
// TOML, since the parser stops there.
bool nests_too_deeply(std::string_view text) {
  size_t brackets = 0;
  size_t dots = 0;
  while (!text.empty() && brackets <= kMaxNesting && dots <= kMaxNesting) {
    const char next = take_token(text).front();
    if (next == '[' || next == '{') ++brackets;
    if ((next == ']' || next == '}') && brackets > 0) --brackets;
    if (next == '.') ++dots;
    if (next == '=' || next == ',' || next == '\n') dots = 0;
  }
  return brackets > kMaxNesting || dots > kMaxNesting;
}

// Writes each blank outside ASCII as an escape.
std::string escape_wide_blanks(std::string_view string) {
  std::string escaped;
  while (!string.empty()) {
    const std::string_view next = first_characters(string, string.front() == '\\' ? 2 : 1);
    const bool is_wide_blank = next.size() > 1 && is_blank(next);
    escaped += is_wide_blank ? fmt::format("\\u{:04X}", uint32_t{first_code_point(next)})
                             : std::string(next);
    string.remove_prefix(next.size());
  }
  return escaped;
}

// After a backslash at the end of a line the library drops every kind of blank, the ideographic
// space that indents a Chinese paragraph too. TOML, and Codex, drop only those of ASCII.
std::string protect_wide_blanks(std::string_view text) {
  std::string result;
  while (!text.empty()) {
    const std::string_view token = take_token(text);
    result += token.starts_with("\"\"\"") ? escape_wide_blanks(token) : std::string(token);
  }
  return result;
}

Result<toml::table> parse_toml(std::string_view text) {
  if (is_blank(text)) return toml::table();
  if (nests_too_deeply(text)) return fail("nested deeper than {} levels", kMaxNesting);
  try {
    return toml::parse(protect_wide_blanks(text));
  } catch (const toml::parse_error& error) {
    const toml::source_position where = error.source().begin;
    return fail("invalid TOML at line {}, column {}", where.line, where.column);
  }
}

}  // namespace

Result<toml::table> parse_config(const FileContents& bytes, const ConfigRefusals& refusals) {
  if (!bytes) return toml::table();
  if (const auto offset = find_invalid_utf8(*bytes)) {
    return fail("{}: invalid UTF-8 at byte {}", refusals.unreadable, *offset);
  }
  return parse_toml(*bytes).context("{}: {}", refusals.malformed);
}

toml::table config_or_empty(const FileContents& bytes) {
  return parse_config(bytes).value_or(toml::table());
}

Result<std::string> print_config(const toml::table& config, const ConfigRefusals& refusals) {
  // With its default flags the printer corrupts some multi-line strings.
  std::ostringstream stream;
  stream << toml::toml_formatter(config, toml::format_flags::allow_unicode_strings);
  if (!config.empty()) stream << '\n';
  std::string text = std::move(stream).str();
  if (const auto again = parse_toml(text); !again || *again != config) {
    return fail("{}: a key or value would not be written faithfully", refusals.unprintable);
  }
  return text;
}

toml::table* ensure_table(toml::table& parent, std::string_view key) {
  return parent.emplace<toml::table>(key).first->second.as_table();
}

}  // namespace orvana
