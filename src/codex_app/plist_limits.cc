#include "codex_app/plist_limits.h"

#include <cstdint>
#include <optional>

namespace orvana {
namespace {

constexpr size_t kMaxXmlContainers = 4096;
constexpr size_t kMaxDepth = 64;
constexpr uint64_t kMaxExpandedBytes = 16 << 20;
constexpr uint64_t kBytesPerObject = 256;

// Follows the references of a binary list as the parser would, and adds up what it would build.
class BinaryWalk {
 public:
  explicit BinaryWalk(std::string_view bytes) : bytes_(bytes) {}

  bool stays_within_limits() {
    constexpr size_t kTrailerBytes = 32;
    if (bytes_.size() < kTrailerBytes) return false;
    const size_t trailer = bytes_.size() - kTrailerBytes;
    offset_width_ = *number(trailer + 6, 1);
    reference_width_ = *number(trailer + 7, 1);
    offset_table_ = *number(trailer + 24, 8);
    return offset_table_ < trailer && visit(*number(trailer + 16, 8), 0);
  }

 private:
  // Big-endian.
  std::optional<uint64_t> number(uint64_t at, uint64_t width) const {
    if (width == 0 || width > 8 || at > bytes_.size() || width > bytes_.size() - at) return {};
    uint64_t value = 0;
    for (const unsigned char byte : bytes_.substr(at, width)) value = value << 8 | byte;
    return value;
  }

  bool visit(uint64_t object, size_t depth) {
    if (depth > kMaxDepth || object > bytes_.size()) return false;
    const auto start = number(offset_table_ + object * offset_width_, offset_width_);
    const auto marker = start ? number(*start, 1) : std::nullopt;
    if (!marker) return false;

    // From type 4 on, a marker ends in a length, or in 15 for a length that follows as an integer.
    const uint64_t type = *marker >> 4;
    std::optional<uint64_t> length = *marker & 15;
    uint64_t at = *start + 1;
    if (type >= 4 && length == 15) {
      const uint64_t width = uint64_t{1} << (number(at, 1).value_or(15) & 15);
      length = number(at + 1, width);
      at += 1 + width;
    }
    if (!length || *length > bytes_.size()) return false;
    expanded_bytes_ += kBytesPerObject + *length;
    if (expanded_bytes_ > kMaxExpandedBytes) return false;

    // 10 to 12 are arrays and sets; 13 is a dictionary, with its keys and then its values.
    const uint64_t references = type == 13 ? 2 * *length : type >= 10 ? *length : 0;
    for (uint64_t i = 0; i < references; ++i) {
      const auto member = number(at + i * reference_width_, reference_width_);
      if (!member || !visit(*member, depth + 1)) return false;
    }
    return true;
  }

  const std::string_view bytes_;
  uint64_t offset_width_ = 0;
  uint64_t reference_width_ = 0;
  uint64_t offset_table_ = 0;
  uint64_t expanded_bytes_ = 0;
};

size_t count_of(std::string_view word, std::string_view text) {
  size_t count = 0;
  for (size_t at = text.find(word); at != text.npos; at = text.find(word, at + 1)) ++count;
  return count;
}

}  // namespace

bool is_within_plist_limits(std::string_view bytes) {
  if (bytes.starts_with("bplist")) return BinaryWalk(bytes).stays_within_limits();
  return count_of("<array", bytes) + count_of("<dict", bytes) <= kMaxXmlContainers;
}

}  // namespace orvana
