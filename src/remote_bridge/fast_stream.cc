#include "remote_bridge/fast_stream.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace orvana {
namespace {

// For one line, and for the whole text.
constexpr size_t kMaxBytes = 16 << 20;

std::optional<std::string> extract_fast_stream_error(const Json& payload) {
  const Json& response = member_or_null(payload, "response");
  for (const Json* holder :
       {&payload, &member_or_null(payload, "error"), &member_or_null(response, "error")}) {
    if (find_member(*holder, "message")) return text_member(*holder, {"message"});
  }
  return std::nullopt;
}

std::string extract_responses_completed_text(const Json& payload) {
  std::vector<std::string> texts;
  for (const Json& item : elements_of(member_or_null(payload, "response"), "output")) {
    for (const Json& part : elements_of(item, "content")) {
      if (auto text = text_member(part, {"text"})) texts.push_back(*std::move(text));
    }
  }
  return join(texts, "\n");
}

bool mentions_page_code(std::string_view text) {
  return text.contains("<<<FILE:") ||
         contains_any(to_ascii_lower(text), {"<!doctype html", "```html"});
}

}  // namespace

Result<> FastStream::feed(std::string_view bytes) {
  for (size_t end = 0; (end = bytes.find('\n')) != bytes.npos; bytes.remove_prefix(end + 1)) {
    read_line(line_.append(bytes.substr(0, end)));
    line_.clear();
  }
  line_.append(bytes);
  if (line_.size() > kMaxBytes || text_.size() > kMaxBytes) return fail("响应内容过大");
  return {};
}

void FastStream::read_line(std::string_view line) {
  constexpr std::string_view kPrefix = "data:";
  line = trim(line);
  if (!line.starts_with(kPrefix)) return;
  const std::string_view data = trim(line.substr(kPrefix.size()));
  // A stream holds its whole text three times over: in the deltas, in the finished item, and in
  // the completed response. So an event is parsed only when it can bring what is not yet held, or
  // when its type cannot be told without a parse.
  if (const auto peeked = peek_string_member(data, "type")) {
    if (*peeked == "response.completed" && !text_.empty()) {
      is_completed_ = true;
      return;
    }
    static constexpr std::array kRead = {"response.output_text.delta", "response.completed",
                                         "error", "response.failed"};
    if (std::ranges::find(kRead, *peeked) == kRead.end()) return;
  }
  const auto payload = parse_json(to_valid_utf8(data));
  if (!payload) return;

  const auto type = string_member(*payload, "type");
  if (type == "response.output_text.delta") {
    if (const auto delta = string_member(*payload, "delta")) add_delta(*delta);
  } else if (type == "response.completed") {
    is_completed_ = true;
    if (text_.empty()) text_ = extract_responses_completed_text(*payload);
  } else if (type == "error" || type == "response.failed") {
    error_ = extract_fast_stream_error(*payload).value_or("上游模型执行失败");
  }
}

void FastStream::add_delta(const std::string& delta) {
  // A marker that is new ends in this delta, and none is longer than this.
  constexpr size_t kMarkerLength = 14;
  const size_t unchecked = text_.size() - std::min(text_.size(), kMarkerLength);
  text_ += delta;
  if (has_page_code_) return;
  has_page_code_ = mentions_page_code(std::string_view(text_).substr(unchecked));
  if (!progress_) return;
  if (has_page_code_) {
    progress_(BridgeProgressEvent::status("🎨 正在编写页面与交互代码，完成后自动发布预览…"));
  } else {
    progress_(BridgeProgressEvent::delta(delta));
    text_went_to_chat_ = true;
  }
}

bool is_permanent_stream_error(std::string_view message) {
  return contains_any(
      to_ascii_lower(message),
      {"quota", "insufficient", "billing", "invalid_api_key", "invalid api key", "unauthorized",
       "authentication", "permission", "content_policy", "context_length"});
}

}  // namespace orvana
