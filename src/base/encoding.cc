/*
 * Turns bytes into hexadecimal, Base64 and percent-encoded text, and the last two back into bytes.
 * Base64 decoding refuses the whole text for one wrong character, while percent decoding copies
 * what it cannot decode.
 */
#include "base/encoding.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "base/text.h"

namespace orvana {
namespace {

const unsigned char* unsigned_data(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

bool is_base64_digit(char c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == '+' || c == '/';
}

}  // namespace

std::string hex_encode(std::string_view bytes) {
  const unsigned char* begin = unsigned_data(bytes);
  return fmt::format("{:02x}", fmt::join(begin, begin + bytes.size(), ""));
}

std::optional<unsigned> hex_digit_value(char digit) {
  if (is_ascii_digit(digit)) return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return std::nullopt;
}

std::string base64_encode(std::string_view bytes) {
  // Four digits for each group of three bytes begun, and one place for the NUL that OpenSSL
  // appends. Four bytes make room for 9, and `resize` then cuts that to the 8 digits written.
  std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
  text.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), unsigned_data(bytes),
                              static_cast<int>(bytes.size())));
  return text;
}

std::optional<std::string> base64_decode(std::string_view text) {
  const std::string_view digits = trim_trailing(text, '=');
  const size_t padding = text.size() - digits.size();
  // Checked here because `EVP_DecodeBlock` itself skips white space around the text. A "=" before
  // the end is no digit and fails too.
  if (text.size() % 4 != 0 || padding > 2 || !std::ranges::all_of(digits, is_base64_digit)) {
    return std::nullopt;
  }
  std::string bytes(text.size() / 4 * 3, '\0');
  if (EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()), unsigned_data(text),
                      static_cast<int>(text.size())) < 0) {
    return std::nullopt;
  }
  // The bits of the last digit that belong to no byte are zero.
  if (padding > 0 && bytes[bytes.size() - padding] != '\0') return std::nullopt;
  // OpenSSL decodes padding as zero bytes: "QQ==" gives 41 00 00, of which two are dropped.
  bytes.resize(bytes.size() - padding);
  return bytes;
}

std::string percent_encode(std::string_view bytes, std::string_view reserved) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // A "%" is escaped only if `reserved` holds it; without that, the result may not decode to the
    // same bytes.
    if (byte < 0x20 || byte > 0x7E || reserved.contains(c)) {
      fmt::format_to(std::back_inserter(text), "%{:02X}", byte);
    } else {
      text += c;
    }
  }
  return text;
}

std::string percent_encode_component(std::string_view bytes) {
  return percent_encode(bytes, R"( !"#$%&'()*+,/:;<=>?@[\]^`{|})");
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto high = hex_digit_value(text[i + 1]);
      const auto low = hex_digit_value(text[i + 2]);
      // Otherwise only the "%" is copied and the next character is looked at afresh, so "%%41"
      // becomes "%A".
      if (high && low) {
        bytes += static_cast<char>(*high << 4 | *low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return bytes;
}

std::string form_encode(std::string_view text) {
  // The space is left out of the reserved set so that it survives to become "+". A real "+" is
  // "%2B" by then, so the two stay distinct.
  std::string encoded = percent_encode(text, "!\"#$%&'()+,/:;<=>?@[\\]^`{|}~");
  std::ranges::replace(encoded, ' ', '+');
  return encoded;
}

}  // namespace orvana
