#include "base/json_writer.h"

#include <algorithm>

namespace orvana {

void JsonWriter::key(std::string_view name) {
  element();
  string(name);
  text_ += ':';
  if (style_ == JsonStyle::kPretty) text_ += ' ';
}

void JsonWriter::element() {
  if (!container_is_empty_) text_ += ',';
  container_is_empty_ = false;
  break_line();
}

void JsonWriter::string(std::string_view text) {
  const auto is_plain = [](char c) { return c >= ' ' && c <= '~' && c != '"' && c != '\\'; };
  if (std::ranges::all_of(text, is_plain)) {
    text_ += '"';
    text_ += text;
    text_ += '"';
  } else {
    text_ += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

void JsonWriter::value(const Json& value) {
  if (value.is_object()) {
    begin_object();
    for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {
      key(name);
      this->value(member);
    }
    end_object();
  } else if (value.is_array()) {
    begin_array();
    for (const Json& item : value) {
      element();
      this->value(item);
    }
    end_array();
  } else if (value.is_string()) {
    string(value.get_ref<const std::string&>());
  } else {
    raw(value.dump());
  }
}

void JsonWriter::open(char bracket) {
  text_ += bracket;
  ++depth_;
  container_is_empty_ = true;
}

void JsonWriter::close(char bracket) {
  --depth_;
  if (!container_is_empty_) break_line();
  text_ += bracket;
  container_is_empty_ = false;
}

void JsonWriter::break_line() {
  if (style_ == JsonStyle::kPretty) text_.append(1, '\n').append(2 * depth_, ' ');
}

}  // namespace orvana
