#include "base/json.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "base/encoding.h"
#include "base/text.h"

namespace orvana {
namespace {

// The inside of the last string that the parser was made to jump over, decoded, and all the bytes
// that it skipped.
struct Skipped {
  std::optional<std::string> string;
  size_t bytes = 0;
};

// The length of a string's inside that starts `text`, up to the first quote that no backslash
// escapes, or npos without one.
size_t inside_length(std::string_view text) {
  for (size_t from = 0;;) {
    const size_t quote = text.find('"', from);
    if (quote == text.npos) return quote;
    size_t escapes = quote;
    while (escapes > 0 && text[escapes - 1] == '\\') --escapes;
    if ((quote - escapes) % 2 == 0) return quote;
    from = quote + 1;
  }
}

// The code unit of the four hex digits after "\\u" at `at`, if they are there.
std::optional<char32_t> code_unit_at(std::string_view inside, size_t at) {
  if (inside.size() - at < 6 || inside[at] != '\\' || inside[at + 1] != 'u') return std::nullopt;
  char32_t unit = 0;
  for (const char c : inside.substr(at + 2, 4)) {
    const auto digit = hex_digit_value(c);
    if (!digit) return std::nullopt;
    unit = unit << 4 | static_cast<char32_t>(*digit);
  }
  return unit;
}

bool is_high_surrogate(char32_t unit) {
  return unit >= 0xD800 && unit < 0xDC00;
}

bool is_low_surrogate(char32_t unit) {
  return unit >= 0xDC00 && unit < 0xE000;
}

// The inside of a string as the parser would read it, or nothing where the parser would refuse it,
// so that the parser itself can say where.
std::optional<std::string> decode_inside(std::string_view inside) {
  if (find_invalid_utf8(inside)) return std::nullopt;
  std::string text;
  text.reserve(inside.size());
  for (size_t at = 0; at < inside.size();) {
    const auto is_special = [](char c) {
      return c == '\\' || static_cast<unsigned char>(c) < 0x20;
    };
    const size_t plain =
        std::find_if(inside.begin() + at, inside.end(), is_special) - inside.begin();
    text.append(inside.substr(at, plain - at));
    if ((at = plain) == inside.size()) break;
    if (inside[at] != '\\' || at + 1 == inside.size()) return std::nullopt;
    static constexpr std::string_view kEscaped = "\"\\/bfnrt";
    static constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
    if (const size_t kind = kEscaped.find(inside[at + 1]); kind != kEscaped.npos) {
      text += kMeant[kind];
      at += 2;
      continue;
    }
    const auto unit = code_unit_at(inside, at);
    if (!unit || is_low_surrogate(*unit)) return std::nullopt;
    char32_t code_point = *unit;
    at += 6;
    if (is_high_surrogate(*unit)) {
      const auto low = code_unit_at(inside, at);
      if (!low || !is_low_surrogate(*low)) return std::nullopt;
      code_point = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
      at += 6;
    }
    text += encode_utf8(code_point);
  }
  return text;
}

// The text as the parser reads it. The parser takes a string's characters one by one, through
// several calls each, which makes a long one slow: a package sent as Base64, or a streamed answer,
// has tens of MiB. So it decodes the inside of a long string itself, jumps over it, and the
// parser then reads that string as empty.
class Characters {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  Characters(std::string_view text, Skipped* skipped)
      : at_(text.data()), end_(text.data() + text.size()), skipped_(skipped) {}

  // Where the text ends.
  Characters end() const {
    Characters copy = *this;
    copy.at_ = end_;
    return copy;
  }

  reference operator*() const { return *at_; }
  bool operator==(const Characters& other) const { return at_ == other.at_; }

  Characters& operator++() {
    const char c = *at_++;
    if (state_ == State::kEscaped) {
      state_ = State::kInString;
    } else if (state_ == State::kInString) {
      state_ = c == '\\' ? State::kEscaped : c == '"' ? State::kBetween : State::kInString;
    } else if (c == '"') {
      state_ = State::kInString;
      jump_over_long_inside();
    }
    return *this;
  }

  Characters operator++(int) {
    Characters before = *this;
    ++*this;
    return before;
  }

 private:
  enum class State { kBetween, kInString, kEscaped };

  static constexpr size_t kLongString = 4096;

  // Called just after an opening quote. The parser goes on at the closing one.
  void jump_over_long_inside() {
    const size_t length = inside_length({at_, static_cast<size_t>(end_ - at_)});
    if (length == std::string_view::npos || length < kLongString) return;
    const char* quote = at_ + length;
    auto decoded = decode_inside({at_, quote});
    if (!decoded) return;
    skipped_->string = std::move(decoded);
    skipped_->bytes += quote - at_;
    at_ = quote;
  }

  const char* at_;
  const char* end_;
  State state_ = State::kBetween;
  Skipped* skipped_;
};

void add_member(Json::object_t& object, std::string key, Json value) {
  object.insert_or_assign(std::move(key), std::move(value));
}

void add_member(OrderedJson::object_t& object, std::string key, OrderedJson value) {
  object.emplace_back(std::move(key), std::move(value));
}

// Receives the parser's events and builds the value, without recursion.
template <typename Value>
class Builder {
 public:
  Result<Value> build(std::string_view text) && {
    // The parser would take a NUL for the end of the text, and skip a byte order mark.
    if (const size_t nul = text.find('\0'); nul != text.npos) return invalid_at(nul + 1);
    if (text.starts_with("\uFEFF")) return invalid_at(1);
    const Characters characters(text, &skipped_);
    if (!Value::sax_parse(characters, characters.end(), this)) return std::move(error_);
    return std::move(root_);
  }

  bool null() { return add(nullptr); }
  bool boolean(bool value) { return add(value); }
  bool number_integer(int64_t value) { return add(value); }
  bool number_unsigned(uint64_t value) { return add(value); }
  bool number_float(double value, const std::string&) { return add(value); }
  bool string(std::string& value) { return add(take(value)); }
  bool binary(typename Value::binary_t&) { return false; }
  bool start_array(size_t) { return open(); }
  bool start_object(size_t) { return open(); }

  bool key(std::string& key) {
    open_.back().keys.push_back(take(key));
    return true;
  }

  bool end_array() { return add(close().values); }

  bool end_object() {
    Container members = close();
    typename Value::object_t object;
    // An ordered object copies all that it holds whenever it grows.
    if constexpr (std::is_same_v<Value, OrderedJson>) object.reserve(members.keys.size());
    for (size_t i = 0; i < members.keys.size(); ++i) {
      add_member(object, std::move(members.keys[i]), std::move(members.values[i]));
    }
    return add(std::move(object));
  }

  bool parse_error(size_t position, const std::string&, const std::exception&) {
    error_ = invalid_at(position + skipped_.bytes);
    return false;
  }

 private:
  struct Container {
    std::vector<std::string> keys;
    typename Value::array_t values;
  };

  static auto invalid_at(size_t position) { return fail("invalid JSON at byte {}", position); }

  // A string as the parser read it, or the one that it was made to jump over.
  std::string take(std::string& read) {
    if (!skipped_.string) return std::move(read);
    return *std::exchange(skipped_.string, std::nullopt);
  }

  bool open() {
    open_.emplace_back();
    if (open_.size() <= kMaxJsonDepth) return true;
    error_ = fail("JSON is nested deeper than {} levels", kMaxJsonDepth);
    return false;
  }

  Container close() {
    Container container = std::move(open_.back());
    open_.pop_back();
    return container;
  }

  bool add(Value value) {
    (open_.empty() ? root_ : open_.back().values.emplace_back()) = std::move(value);
    return true;
  }

  Skipped skipped_;
  std::vector<Container> open_;
  Value root_;
  std::unexpected<std::string> error_{""};
};

const Json* typed_member(const Json& value, std::string_view key, Json::value_t type) {
  const Json* member = find_member(value, key);
  return member && member->type() == type ? member : nullptr;
}

template <typename T>
std::optional<T> value_of(const Json* member) {
  return member ? std::optional(member->get<T>()) : std::nullopt;
}

// Steps over JSON text as far as it can without building anything.
class Stepper {
 public:
  explicit Stepper(std::string_view text) : text_(text) {}

  void skip_space() {
    while (at_ < text_.size() && std::string_view(" \t\r\n").contains(text_[at_])) ++at_;
  }

  // Takes one character if it is that one.
  bool take(char c) {
    skip_space();
    if (at_ == text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  // A string's inside, as it stands in the text.
  std::optional<std::string_view> string() {
    if (!take('"')) return std::nullopt;
    const size_t length = inside_length(text_.substr(at_));
    if (length == std::string_view::npos) return std::nullopt;
    const std::string_view inside = text_.substr(at_, length);
    at_ += length + 1;
    return inside;
  }

  bool at_end() const { return at_ == text_.size(); }

  // Any one value, whatever is inside it.
  bool skip_value() {
    skip_space();
    if (at_ == text_.size()) return false;
    if (text_[at_] == '"') return string().has_value();
    size_t depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        if (!string()) return false;
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (depth == 0) return true;
        if (--depth == 0) {
          ++at_;
          return true;
        }
      } else if (depth == 0 && (c == ',' || std::string_view(" \t\r\n").contains(c))) {
        return true;
      }
      ++at_;
    }
    return depth == 0;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

std::optional<std::string_view> peek_string_member(std::string_view text, std::string_view key) {
  Stepper stepper(text);
  if (!stepper.take('{')) return std::nullopt;
  // A parse keeps the last of a repeated key, and reads escapes in names, so the whole object is
  // stepped over: a peek never names what a parse would not.
  std::optional<std::string_view> found;
  do {
    const auto name = stepper.string();
    if (!name || !stepper.take(':') || name->contains('\\')) return std::nullopt;
    if (*name != key) {
      if (!stepper.skip_value()) return std::nullopt;
      continue;
    }
    const auto value = stepper.string();
    if (found || !value || value->contains('\\')) return std::nullopt;
    found = value;
  } while (stepper.take(','));
  if (!stepper.take('}')) return std::nullopt;
  stepper.skip_space();
  return stepper.at_end() ? found : std::nullopt;
}

Result<Json> parse_json(std::string_view text) {
  return Builder<Json>().build(text);
}

Result<OrderedJson> parse_ordered_json(std::string_view text) {
  return Builder<OrderedJson>().build(text);
}

const Json* find_member(const Json& value, std::string_view key) {
  const auto member = value.find(key);
  return member == value.end() ? nullptr : &*member;
}

const Json* object_member(const Json& value, std::string_view key) {
  return typed_member(value, key, Json::value_t::object);
}

const Json* array_member(const Json& value, std::string_view key) {
  return typed_member(value, key, Json::value_t::array);
}

std::optional<std::string> string_member(const Json& value, std::string_view key) {
  return value_of<std::string>(typed_member(value, key, Json::value_t::string));
}

std::optional<bool> bool_member(const Json& value, std::string_view key) {
  return value_of<bool>(typed_member(value, key, Json::value_t::boolean));
}

std::optional<uint64_t> unsigned_member(const Json& value, std::string_view key) {
  const Json* member = find_member(value, key);
  const bool fits = member && (member->is_number_unsigned() ||
                               (member->is_number_integer() && member->get<int64_t>() >= 0));
  return value_of<uint64_t>(fits ? member : nullptr);
}

std::optional<int64_t> signed_member(const Json& value, std::string_view key) {
  const Json& member = member_or_null(value, key);
  if (!member.is_number_integer()) return std::nullopt;
  if (member.is_number_unsigned() && member.get<uint64_t>() > INT64_MAX) return std::nullopt;
  return member.get<int64_t>();
}

const Json& member_or_null(const Json& value, std::string_view key) {
  static const Json kNull;
  const Json* member = find_member(value, key);
  return member ? *member : kNull;
}

const Json& elements_of(const Json& value, std::string_view key) {
  static const Json kEmpty = Json::array();
  const Json* array = array_member(value, key);
  return array ? *array : kEmpty;
}

std::optional<std::string> text_member(const Json& value,
                                       std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) {
    if (find_member(value, key)) return trimmed_or_none(string_member(value, key));
  }
  return std::nullopt;
}

}  // namespace orvana
