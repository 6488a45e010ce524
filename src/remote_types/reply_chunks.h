#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "remote_types/reply_limits.h"

namespace orvana {

// The trimmed text in chunks of at most `limit` characters (120 at the least), broken between
// lines where it can be. Never empty: a blank text becomes a notice that says so. A text that needs
// more than `max_chunks` (1 at the least) is cut, and its last chunk ends with `kCutReplyNotice`.
std::vector<std::string> split_text_chunks(std::string_view text, size_t limit,
                                           size_t max_chunks = kMaxReplyChunks);
// Sends those chunks in order, and none after one that fails. Every reply of a chat goes through
// here.
Result<> send_in_chunks(std::string_view text, size_t limit,
                        const std::function<Result<>(const std::string& chunk)>& send,
                        size_t max_chunks = kMaxReplyChunks);

}  // namespace orvana
