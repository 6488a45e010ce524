/*
 * Reads one line's YAML scalar as a string. yaml_text picks the reader by the first character:
 * quoted_text resolves quotes and escapes, while plain_text removes a comment and refuses what
 * looks like another type. The helpers named skip and take consume what they read from the front
 * of the view they are given, so the caller goes on from there.
 */
#include "skill_market/yaml_text.h"

#include <charconv>

#include "base/text.h"

namespace orvana {
namespace {

// Removes the first character if it is one of these.
bool skip_one_of(std::string_view& text, std::string_view characters) {
  if (text.empty() || !characters.contains(text.front())) return false;
  text.remove_prefix(1);
  return true;
}

size_t skip_digits(std::string_view& text) {
  size_t count = 0;
  while (skip_one_of(text, "0123456789")) ++count;
  return count;
}

// Of a text in lower case.
bool is_number(std::string_view text) {
  // "-1.5e3" is used up entirely and is a number. "1.2.0" leaves ".0" over and stays a string, as
  // does a lone ".", which has no digit.
  skip_one_of(text, "+-");
  if (is_one_of(text, {"inf", "infinity", "nan"})) return true;
  size_t digits = skip_digits(text);
  if (skip_one_of(text, ".")) digits += skip_digits(text);
  if (skip_one_of(text, "e")) {
    skip_one_of(text, "+-");
    // "1e" has no digits in its exponent, so it is text.
    if (skip_digits(text) == 0) return false;
  }
  return digits > 0 && text.empty();
}

// A "#" opens a comment only at the start or after white space: "C# tool" stays whole, and "tool #
// note" becomes "tool " with its space, which the caller trims.
std::string_view without_comment(std::string_view text) {
  for (size_t hash = text.find('#'); hash != text.npos; hash = text.find('#', hash + 1)) {
    const std::string_view before = text.substr(0, hash);
    if (before.empty() || trim_trailing_space(before).size() < before.size()) return before;
  }
  return text;
}

Result<std::string> plain_text(std::string_view scalar) {
  // These count only as the first character, so "a*b" passes.
  constexpr std::string_view kIndicators = "[{]}&*!`|>?@";
  // The comment goes first, so a value that is nothing but a comment turns out empty and is
  // refused.
  const std::string_view text = trim(without_comment(scalar));
  // Used for the tests alone; the value returned keeps its case.
  const std::string lowered = to_ascii_lower(text);
  if (text.empty() || kIndicators.contains(text.front()) || text.contains(": ") ||
      is_one_of(lowered, {"~", "null", "true", "false"}) || is_number(lowered)) {
    return fail("frontmatter name 和 description 必须为字符串");
  }
  return std::string(text);
}

// Counts characters, not bytes, so a character of several bytes among the digits is not cut in
// two.
Result<std::string> take_code_point(std::string_view& rest, size_t length) {
  std::string_view digits = first_characters(rest, length);
  if (count_characters(digits) < length) return fail("frontmatter Unicode 转义未完成");
  rest.remove_prefix(digits.size());

  skip_one_of(digits, "+");
  uint32_t value = 0;
  const char* const end = digits.data() + digits.size();
  if (std::from_chars(digits.data(), end, value, 16).ptr != end || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return fail("frontmatter Unicode 转义无效");
  }
  return encode_utf8(value);
}

// `rest` begins after the backslash.
Result<std::string> take_escape(std::string_view& rest) {
  // The two texts run in parallel: the letter at an index stands for the character at the same
  // index of kMeanings. An addition has to go into both at the same place.
  constexpr std::string_view kLetters = " \"/\\bfnrt";
  constexpr std::string_view kMeanings = " \"/\\\b\f\n\r\t";
  if (rest.empty()) return fail("frontmatter 转义未完成");
  if (skip_one_of(rest, "x")) return take_code_point(rest, 2);
  if (skip_one_of(rest, "u")) return take_code_point(rest, 4);
  if (skip_one_of(rest, "U")) return take_code_point(rest, 8);
  const size_t letter = kLetters.find(rest.front());
  if (letter == kLetters.npos) return fail("frontmatter 含不支持的转义");
  rest.remove_prefix(1);
  return std::string(1, kMeanings[letter]);
}

// `rest` begins after the opening quote.
Result<std::string> quoted_text(char quote, std::string_view rest) {
  std::string text;
  while (!rest.empty()) {
    const char c = rest.front();
    rest.remove_prefix(1);
    // Only double quotes know escapes. Between single quotes a backslash is an ordinary character,
    // and a doubled quote stands for one: 'it''s' gives it's.
    if (quote == '"' && c == '\\') {
      text += TRY(take_escape(rest));
    } else if (c != quote || (quote == '\'' && skip_one_of(rest, "'"))) {
      text += c;
    } else if (is_blank(rest) || trim(rest).starts_with('#')) {
      return text;
    } else {
      return fail("frontmatter 引号后存在无效文本");
    }
  }
  return fail("frontmatter 引号未闭合");
}

}  // namespace

// An empty scalar goes to plain_text and is refused, whereas a pair of quotes with nothing between
// them gives an empty string.
Result<std::string> yaml_text(std::string_view scalar) {
  scalar = trim(scalar);
  if (scalar.starts_with('"') || scalar.starts_with('\'')) {
    return quoted_text(scalar.front(), scalar.substr(1));
  }
  return plain_text(scalar);
}

}  // namespace orvana
