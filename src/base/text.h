#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text is UTF-8, and a character is a Unicode scalar value. Nothing here fails on other bytes: each
// invalid sequence counts as one U+FFFD. A returned view points into the argument.

namespace orvana {

// Removes Unicode white space from both ends.
std::string_view trim(std::string_view text);
std::string_view trim_trailing_space(std::string_view text);
bool is_blank(std::string_view text);
// The trimmed text, or nothing when it is absent or blank.
std::optional<std::string> trimmed_or_none(std::optional<std::string_view> text);
// Removes every `character` from the end.
std::string_view trim_trailing(std::string_view text, char character);

size_t count_characters(std::string_view text);
std::string_view first_characters(std::string_view text, size_t count);
std::string_view last_characters(std::string_view text, size_t count);
// Every cut of a text to a length that falls before the secret filter goes through `cut_point`.
// A cut never ends inside a character, nor inside a run of token characters: a piece of a key left
// there could be too short for the filter to know as one, so the whole run goes.
bool is_token_character(char c);
// A longer run of token characters is no key or token, but a text such as a long line of Base64: a
// cut may fall in it, so that it keeps what it can.
inline constexpr size_t kLongestToken = 4096;
// The end of the longest start of `text` that a cut to `bytes` may keep. It tells a long run by
// up to `kLongestToken` bytes past the cut, where the text has them.
size_t cut_point(std::string_view text, size_t bytes);
// The first `count` characters, cut as `cut_point` does.
std::string_view cut_between_tokens(std::string_view text, size_t count);
// For quoting back what someone sent, which may be as long as they liked: the first 200
// characters, cut as `cut_point` does, followed by "…" when there were more.
std::string quoted_excerpt(std::string_view text);
// Of a text that is not empty.
char32_t first_code_point(std::string_view text);
// Of a Unicode scalar value.
std::string encode_utf8(char32_t character);
// Whether the text holds a C0 or C1 control character, or DEL.
bool has_control_character(std::string_view text);

// The offset of the first byte that is not part of a character, if there is one.
std::optional<size_t> find_invalid_utf8(std::string_view bytes);
std::string to_valid_utf8(std::string_view bytes);

// By Unicode's full mappings, for no language in particular.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

constexpr bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Whether the text is one or more ASCII letters, digits and characters of `punctuation`.
bool is_ascii_word(std::string_view text, std::string_view punctuation);
std::string to_ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Decimal digits after at most one "+", and nothing else.
std::optional<uint64_t> parse_unsigned(std::string_view text);

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts);
bool is_one_of(std::string_view text, std::initializer_list<std::string_view> choices);

// An empty `part` is found nowhere.
std::string replace_all(std::string_view text, std::string_view part, std::string_view replacement);

// The pieces between separators, empty ones included; the empty text is one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator);
std::string join(const std::vector<std::string>& pieces, std::string_view separator);

}  // namespace orvana
