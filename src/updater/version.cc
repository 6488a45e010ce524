/*
 * Parses semantic versions and orders them. The suffixes are cut off first, which leaves the three
 * numbers; these stay strings of digits, so that no length can overflow.
 */
#include "updater/version.h"

#include <algorithm>
#include <tuple>

#include "base/text.h"

namespace orvana {
namespace {

using Identifiers = std::vector<std::string>;

bool is_digits(std::string_view text) {
  return std::ranges::all_of(text, is_ascii_digit);
}

bool is_identifier(std::string_view text) {
  return is_ascii_word(text, "-");
}

// Admits "0" and "0a" but not "01": `compare` goes by length, and would put "01" above "9".
bool is_ordered_identifier(std::string_view text) {
  return is_identifier(text) && !(is_digits(text) && text.size() > 1 && text[0] == '0');
}

// Cuts off the dotted list that follows the first `mark`, if there is one.
Identifiers take_suffix(std::string_view& text, char mark) {
  const size_t at = text.find(mark);
  if (at == text.npos) return {};
  const auto pieces = split(text.substr(at + 1), '.');
  text = text.substr(0, at);
  return {pieces.begin(), pieces.end()};
}

// Numbers come before words, and a longer number is a larger one.
std::weak_ordering compare(const Identifiers& a, const Identifiers& b) {
  const auto rank = [](std::string_view text) {
    // "9" ranks as (1, "9") and "10" as (2, "10"), so 9 comes first; a word such as "rc" gets the
    // largest length and follows every number.
    return std::tuple(is_digits(text) ? text.size() : SIZE_MAX, text);
  };
  return std::lexicographical_compare_three_way(
      a.begin(), a.end(), b.begin(), b.end(),
      [&](std::string_view x, std::string_view y) { return rank(x) <=> rank(y); });
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  Version version;
  version.text_ = text;
  // The build goes first because it may contain a "-" itself, as in 1.2.0+a-b. It is checked but
  // not stored, so it plays no part in the ordering.
  const Identifiers build = take_suffix(text, '+');
  version.pre_release_ = take_suffix(text, '-');
  for (const std::string_view number : split(text, '.')) {
    if (!is_digits(number) || !is_ordered_identifier(number)) return std::nullopt;
    version.numbers_.emplace_back(number);
  }
  if (version.numbers_.size() != 3 || !std::ranges::all_of(build, is_identifier) ||
      !std::ranges::all_of(version.pre_release_, is_ordered_identifier)) {
    return std::nullopt;
  }
  return version;
}

std::weak_ordering Version::operator<=>(const Version& other) const {
  if (const auto order = compare(numbers_, other.numbers_); order != 0) return order;
  // True is greater than false, so 1.0.0, with no pre-release, comes after 1.0.0-rc.
  if (const auto order = pre_release_.empty() <=> other.pre_release_.empty(); order != 0) {
    return order;
  }
  return compare(pre_release_, other.pre_release_);
}

}  // namespace orvana
