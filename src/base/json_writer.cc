#include "base/json_writer.h"

#include <algorithm>

#include "base/text.h"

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

namespace {

// Valid UTF-8 that needs no escape.
bool is_plain_json_text(std::string_view text) {
  bool is_ascii = true;
  bool is_plain = true;
  for (const unsigned char c : text) {
    is_ascii &= c < 0x80;
    is_plain &= c >= 0x20 && c != '"' && c != '\\';
  }
  return is_plain && (is_ascii || !find_invalid_utf8(text));
}

}  // namespace

std::string json_string_body(std::string_view text) {
  if (is_plain_json_text(text)) return std::string(text);
  const std::string json = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  return json.substr(1, json.size() - 2);
}

void JsonWriter::string(std::string_view text) {
  if (is_plain_json_text(text)) {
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
