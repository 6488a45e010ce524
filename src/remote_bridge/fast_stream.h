#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "remote_types/messages.h"

namespace orvana {

// Reads a streamed response of the relay, and passes its prose on to the chat as it comes. From the
// first sign of page code on, the chat gets no more of it.
class FastStream {
 public:
  // The sink may be empty, and must outlive the stream.
  explicit FastStream(const ProgressSink& progress) : progress_(progress) {}

  // The body's next bytes, cut anywhere. Fails when the relay has sent more than is reasonable.
  Result<> feed(std::string_view bytes);

  const std::string& text() const { return text_; }
  bool is_completed() const { return is_completed_; }
  // Of the last error event.
  const std::optional<std::string>& error() const { return error_; }
  bool has_page_code() const { return has_page_code_; }
  bool text_went_to_chat() const { return text_went_to_chat_; }

 private:
  void read_line(std::string_view line);
  void add_delta(const std::string& delta);

  const ProgressSink& progress_;
  std::string line_;
  std::string text_;
  std::optional<std::string> error_;
  bool is_completed_ = false;
  bool has_page_code_ = false;
  bool text_went_to_chat_ = false;
};

// Whether asking again would end the same way.
bool is_permanent_stream_error(std::string_view message);

}  // namespace orvana
