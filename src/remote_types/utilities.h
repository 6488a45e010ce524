#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url.h"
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

// The id's first and last four characters, or nothing of a short one.
std::string mask_secret_id(std::string_view id);

// A service's own words, which may quote a secret that it was sent, fit for showing.
std::string hide_secret(std::string_view text, std::string_view secret);

// An SVG document, at least 216 pixels wide.
Result<std::string> render_qr_svg(std::string_view text);

// Whether a secret may be sent there. `label` names the setting in the message.
Result<> require_tls_or_loopback(const Url& url, std::string_view label);

// A stored address, or the product's when that is blank.
std::string address_or_default(std::string_view stored, std::string_view product_default);

}  // namespace orvana
