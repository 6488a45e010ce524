/*
 * Hashes with OpenSSL's SHA-256 and draws random values from the operating system. A hash is
 * constructed, fed by `add` and ended once by `finish_hex`, with its OpenSSL context kept in
 * `State` throughout. Random numbers and UUIDs are built from `random_bytes`. If the digest cannot
 * be set up or the random source fails, `fatal` is called, so callers get no error to handle.
 */
#include "base/crypto.h"

#include <algorithm>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/random.h>

#include "base/encoding.h"
#include "base/handle.h"
#include "base/result.h"
#include "base/text.h"

namespace orvana {

struct Sha256::State {
  Handle<EVP_MD_CTX, EVP_MD_CTX_free> context{EVP_MD_CTX_new()};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  if (!state_->context || EVP_DigestInit(state_->context.get(), EVP_sha256()) != 1) {
    fatal("SHA-256 is not available");
  }
}

Sha256::~Sha256() = default;

void Sha256::add(std::string_view bytes) {
  EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size());
}

std::string Sha256::finish_hex() && {
  char digest[SHA256_DIGEST_LENGTH];
  EVP_DigestFinal(state_->context.get(), reinterpret_cast<unsigned char*>(digest), nullptr);
  return hex_encode({digest, sizeof digest});
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.add(bytes);
  return std::move(hash).finish_hex();
}

std::optional<std::string> normalize_sha256(std::string_view text) {
  text = trim(text);
  const auto is_digit = [](char c) { return hex_digit_value(c).has_value(); };
  if (text.size() != 2 * SHA256_DIGEST_LENGTH || !std::ranges::all_of(text, is_digit)) {
    return std::nullopt;
  }
  return to_ascii_lower(text);
}

bool equals_in_constant_time(std::string_view a, std::string_view b) {
  // Only a difference in length returns early; `CRYPTO_memcmp` looks at every byte wherever the
  // first difference is.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string random_bytes(size_t count) {
  std::string bytes(count, '\0');
  // Not through OpenSSL, whose set-up takes megabytes that an idle application has no other use
  // for.
  if (::getentropy(bytes.data(), count) != 0) fatal("the system's random source failed");
  return bytes;
}

uint64_t random_u64() {
  uint64_t value = 0;
  random_bytes(sizeof value).copy(reinterpret_cast<char*>(&value), sizeof value);
  return value;
}

std::string random_uuid() {
  const uint64_t high = random_u64();
  const uint64_t low = random_u64();
  // The literal 4 is the version. `low >> 50` leaves 14 random bits, and 0x8000 sets the variant
  // above them, so the fourth group runs from 8000 to bfff.
  return fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", high >> 32, (high >> 16) & 0xFFFF,
                     high & 0xFFF, 0x8000 | low >> 50, low & 0xFFFF'FFFF'FFFF);
}

bool is_canonical_uuid(std::string_view text) {
  constexpr std::string_view kForm = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
  return std::ranges::equal(text, kForm, [](char c, char form) {
    // `equal` also compares the lengths, so a text that is too short or too long fails.
    return form == '-' ? c == '-' : is_ascii_digit(c) || (c >= 'a' && c <= 'f');
  });
}

}  // namespace orvana
