/*
 * Decodes the key file and the signature file, brings the second line of each into one common
 * shape, and accepts the package only if the key ids agree and two Ed25519 signatures hold. The
 * second signature covers the first one and the trusted comment, so neither can be exchanged
 * alone.
 */
#include "updater/signature.h"

#include <string>
#include <vector>

#include <openssl/evp.h>

#include "base/encoding.h"
#include "base/handle.h"
#include "base/text.h"

namespace orvana {
namespace {

constexpr size_t kAlgorithmBytes = 2;
constexpr size_t kKeyIdBytes = 8;
constexpr size_t kKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;
constexpr std::string_view kTrustedComment = "trusted comment: ";

// The second line of a key file or a signature file.
struct Tagged {
  // "Ed" signs the bytes themselves, "ED" their BLAKE2b digest.
  std::string algorithm;
  std::string key_id;
  std::string value;
};

// Trimming the whole file first keeps its final newline from adding a fifth line, as the caller
// wants exactly four. A carriage return is cut from each line, since the trusted comment is
// verified without it.
std::vector<std::string> lines_of(std::string_view encoded) {
  const std::string file = base64_decode(trim(encoded)).value_or("");
  std::vector<std::string> lines;
  for (const auto line : split(trim(file), '\n')) lines.emplace_back(trim_trailing(line, '\r'));
  return lines;
}

std::optional<Tagged> read_tagged(const std::vector<std::string>& lines, size_t value_bytes) {
  const std::string bytes = lines.size() < 2 ? "" : base64_decode(trim(lines[1])).value_or("");
  // The exact size keeps the cuts below in range: 2 + 8 + 32 = 42 bytes for a key, 2 + 8 + 64 = 74
  // for a signature.
  if (bytes.size() != kAlgorithmBytes + kKeyIdBytes + value_bytes) return std::nullopt;
  return Tagged{bytes.substr(0, kAlgorithmBytes), bytes.substr(kAlgorithmBytes, kKeyIdBytes),
                bytes.substr(kAlgorithmBytes + kKeyIdBytes)};
}

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

std::string blake2b(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_blake2b512(), nullptr) != 1) {
    fatal("BLAKE2b is not available");
  }
  return {digest, digest + size};
}

// Ed25519 takes no separate digest, hence the null arguments, and the whole message goes in one
// call. OpenSSL answers 1 only for a match; zero and negative results both count as unsigned.
bool is_signed(std::string_view key, std::string_view signature, std::string_view message) {
  const Handle<EVP_PKEY, EVP_PKEY_free> verifier(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes_of(key), key.size()));
  const Handle<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
  return verifier && context &&
         EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, verifier.get()) == 1 &&
         EVP_DigestVerify(context.get(), bytes_of(signature), signature.size(), bytes_of(message),
                          message.size()) == 1;
}

}  // namespace

Result<> verify_update_signature(std::string_view public_key, std::string_view signature,
                                 std::string_view package) {
  const auto key = read_tagged(lines_of(public_key), kKeyBytes);
  if (!key) return fail("更新公钥格式无效，已阻止更新");
  const auto lines = lines_of(signature);
  const auto seal = read_tagged(lines, kSignatureBytes);
  if (!seal || (seal->algorithm != "ED" && seal->algorithm != "Ed") || lines.size() != 4 ||
      !lines[2].starts_with(kTrustedComment)) {
    return fail("更新包的签名格式无效，已阻止更新");
  }
  // The id is only a label that gives a clearer message for a foreign key; the proof is in the
  // signatures below.
  if (seal->key_id != key->key_id) return fail("更新包不是由官方密钥签名的，已阻止更新");

  const bool package_holds = seal->algorithm == "ED"
                                 ? is_signed(key->value, seal->value, blake2b(package))
                                 : is_signed(key->value, seal->value, package);
  // The signed text is the 64 raw signature bytes and then the comment without its prefix:
  // "trusted comment: abc" gives 67 bytes.
  const bool comment_holds = is_signed(key->value, base64_decode(lines[3]).value_or(""),
                                       seal->value + lines[2].substr(kTrustedComment.size()));
  if (!package_holds || !comment_holds) return fail("更新包签名校验未通过，已阻止更新");
  return {};
}

}  // namespace orvana
