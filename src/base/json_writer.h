#pragma once

#include <string>
#include <string_view>

#include "base/json.h"

namespace orvana {

// What stands between the quotes of the JSON string of `text`. Invalid UTF-8 becomes U+FFFD.
std::string json_string_body(std::string_view text);

// Compact has no white space. Pretty indents by two spaces and ends without a line break.
enum class JsonStyle { kCompact, kPretty };

// Writes JSON text directly, with no tree in between: the largest answers are written on the
// window's thread. It cannot fail; invalid UTF-8 becomes U+FFFD. Most code wants `to_json_text` of
// base/record.h instead.
class JsonWriter {
 public:
  explicit JsonWriter(JsonStyle style) : style_(style) {}

  void begin_object() { open('{'); }
  void key(std::string_view name);
  void end_object() { close('}'); }

  void begin_array() { open('['); }
  // Comes before each element.
  void element();
  void end_array() { close(']'); }

  void string(std::string_view text);
  // Text that is JSON already.
  void raw(std::string_view json) { text_ += json; }
  void value(const Json& value);

  std::string finish() && { return std::move(text_); }

 private:
  void open(char bracket);
  void close(char bracket);
  void break_line();

  const JsonStyle style_;
  std::string text_;
  size_t depth_ = 0;
  bool container_is_empty_ = true;
};

}  // namespace orvana
