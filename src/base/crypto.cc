#include "base/crypto.h"

#include <algorithm>

#include <openssl/rand.h>
#include <openssl/sha.h>

#include "base/encoding.h"
#include "base/result.h"
#include "base/text.h"

namespace orvana {

std::string sha256_hex(std::string_view bytes) {
  char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
         reinterpret_cast<unsigned char*>(digest));
  return hex_encode({digest, sizeof digest});
}

std::optional<std::string> normalize_sha256(std::string_view text) {
  text = trim(text);
  const auto is_digit = [](char c) { return hex_digit_value(c).has_value(); };
  if (text.size() != 2 * SHA256_DIGEST_LENGTH || !std::ranges::all_of(text, is_digit)) {
    return std::nullopt;
  }
  return to_ascii_lower(text);
}

uint64_t random_u64() {
  uint64_t value = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
    fatal("the system's random source failed");
  }
  return value;
}

std::string random_uuid() {
  const uint64_t high = random_u64();
  const uint64_t low = random_u64();
  return fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", high >> 32, (high >> 16) & 0xFFFF,
                     high & 0xFFF, 0x8000 | low >> 50, low & 0xFFFF'FFFF'FFFF);
}

}  // namespace orvana
