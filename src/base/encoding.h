#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvana {

// Lower-case digits, two for each byte.
std::string hex_encode(std::string_view bytes);
std::optional<unsigned> hex_digit_value(char digit);

// The standard alphabet, with padding. Decoding accepts nothing else, not even white space.
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

// Escapes control characters, bytes above 0x7E and the characters of `reserved`.
std::string percent_encode(std::string_view bytes, std::string_view reserved);
// Escapes all but letters, digits and "-._~", so that the text is one piece of a path or a query.
std::string percent_encode_component(std::string_view bytes);
// A "%" that two hexadecimal digits do not follow stays as it is.
std::string percent_decode(std::string_view text);
// One name or value of application/x-www-form-urlencoded.
std::string form_encode(std::string_view text);

}  // namespace orvana
