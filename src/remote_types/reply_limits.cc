#include "remote_types/reply_limits.h"

#include <algorithm>
#include <utility>

#include "base/text.h"

namespace orvana {

std::string_view BoundedText::append(std::string_view more) {
  // What comes after a cut would not follow on from what was kept.
  if (is_cut_) return {};
  const size_t room = limit_ - text_.size();
  // What lies past the limit tells whether the cut splits a token.
  text_.append(more.substr(0, std::min(more.size(), room + kLongestToken + 1)));
  size_t finished = text_.size();
  if (more.size() > room) {
    is_cut_ = true;
    text_.resize(finished = cut_point(text_, limit_));
  } else {
    const size_t run = std::max(passed_on_, finished - std::min(finished, kLongestToken));
    while (finished > run && is_token_character(text_[finished - 1])) --finished;
  }
  const size_t from = std::min(passed_on_, finished);
  passed_on_ = std::max(passed_on_, finished);
  return std::string_view(text_).substr(from, finished - from);
}

std::string_view BoundedText::rest() {
  if (is_cut_) return {};
  const size_t from = std::min(std::exchange(passed_on_, text_.size()), text_.size());
  return std::string_view(text_).substr(from);
}

std::string BoundedText::finished() const {
  return is_cut_ ? text_ + std::string(kCutReplyNotice) : text_;
}

}  // namespace orvana
