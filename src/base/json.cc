#include "base/json.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"

namespace orvana {
namespace {

// The inside of the last string that the parser was made to jump over, and all that it skipped.
struct Skipped {
  std::optional<std::string_view> string;
  size_t bytes = 0;
};

// The text as the parser reads it. The parser takes a string's characters one by one, through
// several calls each, which makes a long one slow: a package sent as Base64 has tens of MiB. So it
// jumps over the inside of a long string that is only printable ASCII with no escape, and then
// reads that string as empty.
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
      jump_over_plain_inside();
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

  static constexpr ptrdiff_t kLongString = 4096;

  // Without an early exit, so that it is done many bytes at a time.
  static bool is_plain(std::string_view inside) {
    bool plain = true;
    for (const char c : inside) {
      const auto byte = static_cast<unsigned char>(c);
      plain &= byte >= 0x20 && byte < 0x80 && c != '\\';
    }
    return plain;
  }

  // Called just after an opening quote. The parser goes on at the closing one.
  void jump_over_plain_inside() {
    const auto* quote = static_cast<const char*>(std::memchr(at_, '"', end_ - at_));
    if (!quote || quote - at_ < kLongString || !is_plain({at_, quote})) return;
    skipped_->string = std::string_view(at_, quote);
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
    return std::string(*std::exchange(skipped_.string, std::nullopt));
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

}  // namespace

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
