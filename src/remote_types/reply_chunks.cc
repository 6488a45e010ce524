#include "remote_types/reply_chunks.h"

#include <algorithm>

#include "base/text.h"
#include "remote_types/reply_limits.h"

namespace orvana {

std::vector<std::string> split_text_chunks(std::string_view text, size_t limit, size_t max_chunks) {
  limit = std::max<size_t>(limit, 120);
  max_chunks = std::max<size_t>(max_chunks, 1);
  text = trim(text);
  if (text.empty()) return {"（Codex 未返回可显示文本）"};

  std::vector<std::string> chunks;
  while (!text.empty()) {
    if (chunks.size() == max_chunks) {
      // What is left is not blank, since the text was trimmed.
      std::string& last = chunks.back();
      const size_t room = limit - count_characters(kCutReplyNotice);
      last = std::string(trim_trailing_space(first_characters(last, room))) +
             std::string(kCutReplyNotice);
      break;
    }
    std::string_view chunk = first_characters(text, limit);
    if (chunk.size() < text.size()) {
      // A line may end right after the limit.
      const size_t line_end = text.rfind('\n', chunk.size());
      if (line_end != text.npos) chunk = text.substr(0, line_end + 1);
    }
    text.remove_prefix(chunk.size());
    if (!is_blank(chunk)) chunks.emplace_back(trim_trailing_space(chunk));
  }
  return chunks;
}

Result<> send_in_chunks(std::string_view text, size_t limit,
                        const std::function<Result<>(const std::string& chunk)>& send,
                        size_t max_chunks) {
  for (const std::string& chunk : split_text_chunks(text, limit, max_chunks)) TRY(send(chunk));
  return {};
}

}  // namespace orvana
