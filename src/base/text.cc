/*
 * Decodes, trims, cuts, maps, splits and parses text. The functions that count or test characters
 * rest on `decode`, which reads one character or one invalid sequence and tells its length in
 * bytes; `find_character` walks a text with it until a predicate holds. That length is at least 1,
 * so the walk ends whatever the bytes are. The ASCII helpers, `split` and `parse_unsigned` look at
 * single bytes instead.
 */
#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <stdexcept>

#include <fmt/format.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

namespace orvana {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Character {
  char32_t value;
  size_t length;
  // Tells a U+FFFD that really stands in the text from one that replaces bad bytes, as both have
  // the same value.
  bool valid = true;
};

// Decodes the first character of a text that is not empty. An invalid sequence is as long as the
// part of it that could have begun a character.
Character decode(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  // 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only begin overlong forms, and a
  // lead above 0xF4 would pass U+10FFFF.
  if (lead < 0xC2 || lead > 0xF4) return {kReplacement, 1, false};

  const size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The second byte's range excludes overlong forms, surrogates and values above U+10FFFF.
  unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  // Keeps the lead byte's value bits: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 82 AC
  // goes from 0x2 through 0x82 to 0x20AC.
  char32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    // Past the end the byte reads as 0, which is below every range, so a character cut short is
    // one invalid sequence: E2 82 at the end has length 2.
    const unsigned byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    if (byte < low || byte > high) return {kReplacement, i, false};
    value = value << 6 | (byte & 0x3F);
    // The narrowed range holds for the second byte alone; later ones may be any continuation byte.
    low = 0x80;
    high = 0xBF;
  }
  return {value, length};
}

// The offset of the first character that satisfies `predicate`, or the text's size.
size_t find_character(std::string_view text, auto predicate) {
  size_t offset = 0;
  while (offset < text.size()) {
    const Character character = decode(text.substr(offset));
    if (predicate(character)) break;
    offset += character.length;
  }
  return offset;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The length of the white space character that ends the text, or 0.
size_t trailing_space_length(std::string_view text) {
  // No white space character is longer than 3 bytes in UTF-8. The decoded length must match, so
  // that the character found reaches exactly to the end of the text.
  for (size_t length = 1; length <= std::min<size_t>(3, text.size()); ++length) {
    const Character last = decode(text.substr(text.size() - length));
    if (last.length == length && is_white_space(last.value)) return length;
  }
  return 0;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

using CaseMapping = void(const char* locale, uint32_t options, icu::StringPiece text,
                         icu::ByteSink& sink, icu::Edits* edits, UErrorCode& status);

// The result may differ in length from the text: the full uppercase mapping of "ß" is "SS".
std::string map_case(std::string_view text, CaseMapping* mapping) {
  // ICU counts in 32 bits, and would take a part of a longer text for the whole.
  if (text.size() > INT32_MAX) throw std::length_error("a case mapping of 2 GiB or more");
  std::string mapped;
  icu::StringByteSink sink(&mapped);
  UErrorCode status = U_ZERO_ERROR;
  mapping("", 0, {text.data(), static_cast<int32_t>(text.size())}, sink, nullptr, status);
  // Invalid bytes are copied as they are, so only a lack of memory fails: a defect, which must not
  // pass as the text mapped.
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  return mapped;
}

}  // namespace

std::string_view trim(std::string_view text) {
  text.remove_prefix(find_character(text, [](Character c) { return !is_white_space(c.value); }));
  return trim_trailing_space(text);
}

std::string_view trim_trailing_space(std::string_view text) {
  while (const size_t length = trailing_space_length(text)) text.remove_suffix(length);
  return text;
}

bool is_blank(std::string_view text) {
  return trim(text).empty();
}

std::optional<std::string> trimmed_or_none(std::optional<std::string_view> text) {
  const std::string_view trimmed = trim(text.value_or(""));
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string_view trim_trailing(std::string_view text, char character) {
  // When nothing else is left, the search gives `npos`, and adding 1 wraps to 0, which makes the
  // result empty.
  return text.substr(0, text.find_last_not_of(character) + 1);
}

size_t count_characters(std::string_view text) {
  size_t count = 0;
  for (; !text.empty(); ++count) text.remove_prefix(decode(text).length);
  return count;
}

std::string_view first_characters(std::string_view text, size_t count) {
  // The count is tested before it drops, so the walk stops at the character after the last one
  // wanted: a count of 2 passes two characters and stops at the third. A text with fewer is
  // returned whole.
  return text.substr(0, find_character(text, [&](Character) { return count-- == 0; }));
}

std::string_view last_characters(std::string_view text, size_t count) {
  const size_t total = count_characters(text);
  // A count above the total skips no characters, which gives the whole text instead of an
  // underflow.
  return text.substr(first_characters(text, total - std::min(total, count)).size());
}

// The characters of a token after "Bearer ", as RFC 6750 allows them, which keys are made of too.
bool is_token_character(char c) {
  return is_ascii_digit(c) || is_ascii_letter(c) || std::string_view("-._~+/=").contains(c);
}

size_t cut_point(std::string_view text, size_t bytes) {
  if (bytes >= text.size()) return text.size();
  // Continuation bytes have the form 10xxxxxx; stepping back over them puts the cut before the
  // character that it would have split.
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // The first byte to be dropped belongs to no run, so a run that ends just before it is whole and
  // may stay.
  if (!is_token_character(text[end])) return end;
  // Finds the run around the cut, first backwards and then forwards. Cutting "say abcdef now" to 6
  // bytes finds the run from 4 to 10 and returns 4, which leaves "say ". Both loops give up once
  // the run is longer than `kLongestToken`, so a huge run costs no more than a bounded scan.
  size_t start = end;
  while (start > 0 && end - start <= kLongestToken && is_token_character(text[start - 1])) --start;
  size_t stop = end;
  while (stop < text.size() && stop - start <= kLongestToken && is_token_character(text[stop])) {
    ++stop;
  }
  return stop - start > kLongestToken ? end : start;
}

std::string_view cut_between_tokens(std::string_view text, size_t count) {
  // Turns the count of characters into bytes, which is what `cut_point` takes.
  return text.substr(0, cut_point(text, first_characters(text, count).size()));
}

std::string quoted_excerpt(std::string_view text) {
  constexpr size_t kQuotedCharacters = 200;
  const std::string_view excerpt = cut_between_tokens(text, kQuotedCharacters);
  // A single run of 201 to 4096 token characters is dropped whole, which leaves "…" alone.
  return excerpt.size() < text.size() ? std::string(excerpt) + "…" : std::string(text);
}

char32_t first_code_point(std::string_view text) {
  return decode(text).value;
}

// The lead byte's top bits tell the length, and each later byte carries 6 bits, the lowest last:
// U+00E9 becomes C3 A9.
std::string encode_utf8(char32_t character) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (character < 0x80) return {byte(character)};
  if (character < 0x800) return {byte(0xC0 | character >> 6), byte(0x80 | (character & 0x3F))};
  if (character < 0x10000) {
    return {byte(0xE0 | character >> 12), byte(0x80 | (character >> 6 & 0x3F)),
            byte(0x80 | (character & 0x3F))};
  }
  return {byte(0xF0 | character >> 18), byte(0x80 | (character >> 12 & 0x3F)),
          byte(0x80 | (character >> 6 & 0x3F)), byte(0x80 | (character & 0x3F))};
}

bool has_control_character(std::string_view text) {
  const auto is_control = [](Character c) {
    // A stray byte such as 0x85 does not count, because it decodes to U+FFFD; the character
    // U+0085, written C2 85, does.
    return c.value < 0x20 || (c.value >= 0x7F && c.value <= 0x9F);
  };
  return find_character(text, is_control) < text.size();
}

std::optional<size_t> find_invalid_utf8(std::string_view bytes) {
  const size_t offset = find_character(bytes, [](Character c) { return !c.valid; });
  if (offset == bytes.size()) return std::nullopt;
  return offset;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string text;
  // Each round copies the valid stretch, writes one U+FFFD and skips the whole invalid sequence:
  // E2 82 41 becomes U+FFFD and "A".
  while (const auto offset = find_invalid_utf8(bytes)) {
    text.append(bytes.substr(0, *offset)).append("\uFFFD");
    bytes.remove_prefix(*offset + decode(bytes.substr(*offset)).length);
  }
  return text.append(bytes);
}

std::string to_lower(std::string_view text) {
  return map_case(text, icu::CaseMap::utf8ToLower);
}

std::string to_upper(std::string_view text) {
  return map_case(text, icu::CaseMap::utf8ToUpper);
}

bool is_ascii_word(std::string_view text, std::string_view punctuation) {
  return !text.empty() && std::ranges::all_of(text, [&](char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || punctuation.contains(c);
  });
}

std::string to_ascii_lower(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), lower);
  return lowered;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, lower, lower);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  // What follows the last separator is added after the loop, so "a," gives "a" and an empty piece.
  for (size_t end; (end = text.find(separator)) != text.npos; text.remove_prefix(end + 1)) {
    pieces.push_back(text.substr(0, end));
  }
  pieces.push_back(text);
  return pieces;
}

std::optional<uint64_t> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  uint64_t value = 0;
  const char* const end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, value);
  // Refuses an empty text, a value above 64 bits and anything after the digits, such as "12a".
  // `from_chars` takes no "+" itself, so "++5" fails as well.
  if (parsed.ec != std::errc() || parsed.ptr != end) return std::nullopt;
  return value;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::ranges::any_of(parts, [&](std::string_view part) { return text.contains(part); });
}

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> choices) {
  return std::ranges::find(choices, text) != choices.end();
}

std::string replace_all(std::string_view text, std::string_view part,
                        std::string_view replacement) {
  std::string replaced;
  // An empty part would be found at 0 for ever without moving on. Replacements are not searched
  // again: "aaa" with "aa" replaced by "a" gives "aa".
  for (size_t at; !part.empty() && (at = text.find(part)) != text.npos;) {
    replaced.append(text.substr(0, at)).append(replacement);
    text.remove_prefix(at + part.size());
  }
  return replaced += text;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
  return fmt::format("{}", fmt::join(pieces, separator));
}

}  // namespace orvana
