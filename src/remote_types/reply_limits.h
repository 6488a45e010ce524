#pragma once

#include <string>
#include <string_view>

// How much of a reply is kept and sent. A turn's text, a platform's flood or a long argument that a
// reply quotes must not take memory or the chat without end.

namespace orvana {

// Of a turn's text, kept as it comes: the rest is dropped.
inline constexpr size_t kMaxReplyTextBytes = 1 << 20;
// Messages of the platform's size for one reply.
inline constexpr size_t kMaxReplyChunks = 20;
// Ends a reply that has been cut.
inline constexpr std::string_view kCutReplyNotice = "…（回复过长，已截断）";

// Text that grows by appending, up to a limit in bytes, and is cut as `cut_point` cuts. What is
// passed on as it comes stops before a run of token characters that the next piece may go on,
// since the cut may yet drop that run.
class BoundedText {
 public:
  explicit BoundedText(size_t limit = kMaxReplyTextBytes) : limit_(limit) {}

  // Returns what may now be passed on, which is empty once the limit is reached.
  std::string_view append(std::string_view more);
  // What was held back at the end of a text that was not cut.
  std::string_view rest();

  const std::string& text() const { return text_; }
  bool is_cut() const { return is_cut_; }
  // The text, followed by the notice if it was cut.
  std::string finished() const;

 private:
  size_t limit_;
  std::string text_;
  size_t passed_on_ = 0;
  bool is_cut_ = false;
};

}  // namespace orvana
