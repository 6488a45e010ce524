#include "remote_types/reply_limits.h"

#include <algorithm>

namespace orvana {

std::string_view BoundedText::append(std::string_view more) {
  // What comes after a cut would not follow on from what was kept.
  if (is_cut_) return {};
  size_t kept = std::min(more.size(), limit_ - text_.size());
  if (kept < more.size()) {
    is_cut_ = true;
    // Not in the middle of a character.
    while (kept > 0 && (static_cast<unsigned char>(more[kept]) & 0xC0) == 0x80) --kept;
  }
  text_.append(more.substr(0, kept));
  return more.substr(0, kept);
}

std::string BoundedText::finished() const {
  return is_cut_ ? text_ + std::string(kCutReplyNotice) : text_;
}

}  // namespace orvana
