#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvana {

// The SHA-256 digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// The same, of bytes that come piece by piece.
class Sha256 {
 public:
  Sha256();
  ~Sha256();

  void add(std::string_view bytes);
  std::string finish_hex() &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The same form of a digest that was written in any case or with white space around it.
std::optional<std::string> normalize_sha256(std::string_view text);

// Takes as long wherever two texts of one length differ.
bool equals_in_constant_time(std::string_view a, std::string_view b);

// From the system's secure source, at most 256 at a time.
std::string random_bytes(size_t count);
uint64_t random_u64();
// A version 4 UUID in its lower-case, hyphenated form.
std::string random_uuid();
// Whether the text is a UUID of any version in that form.
bool is_canonical_uuid(std::string_view text);

}  // namespace orvana
