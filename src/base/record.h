#pragma once

#include <concepts>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/json_writer.h"
#include "base/result.h"

// Typed records in JSON. A record lists its fields once, in the order in which they are written:
//
//   struct Entry {
//     std::string url;
//     std::optional<std::string> name;
//
//     static void fields(auto& self, auto&& field) {
//       field("url", self.url);
//       field("name", self.name);
//     }
//   };
//
// Reading is strict: nothing is coerced, and a field's key must not be repeated. An optional field
// may be missing or null, and is written as null when absent. Any other field is required, and
// unknown keys are skipped, unless the record has a `static constexpr RecordRules kRules`.
//
// A field is a bool, an unsigned integer, a string, an enumeration, a `Json`, another record, or an
// optional, a vector, a set or a map by text of these. An enumeration counts from 0 and gives its
// spellings by a function beside it:
//
//   constexpr auto enum_names(Mode) { return std::array<std::string_view, 2>{"on", "off"}; }
//
// A type that is a string in JSON has `static Result<T> from_text(std::string_view)` and `text()`.

namespace orvana {

struct RecordRules {
  // What a type error calls the record.
  std::string_view name = "record";
  // A missing key leaves its field as the record's default member initializer made it.
  bool default_missing_keys = false;
  bool refuse_unknown_keys = false;
  // Also read from an array of all its fields' values, in their order.
  bool reads_array_form = false;
};

// A third argument to `field`. With `kOmitted` an absent optional is written as no key at all; with
// `kDefault` this one key may be missing, and then leaves the field as it was initialized.
enum class Absent { kNull, kOmitted, kDefault };

// Specialize as true for an enumeration that is also read from the form {"variant": null}.
template <typename Enum>
inline constexpr bool kReadsObjectForm = false;

// A field that is written as it stands, because it is JSON text already.
struct RawJson {
  std::string text;
};

template <typename Enum>
constexpr std::string_view enum_name(Enum value) {
  return enum_names(value)[static_cast<size_t>(value)];
}

namespace record_detail {

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <typename T>
inline constexpr bool kIsList = false;
template <typename T>
inline constexpr bool kIsList<std::vector<T>> = true;
template <typename T, typename Order>
inline constexpr bool kIsList<std::set<T, Order>> = true;

template <typename T>
inline constexpr bool kIsMap = false;
template <typename T>
inline constexpr bool kIsMap<std::map<std::string, T>> = true;

template <typename T>
concept TextValue = requires(std::string_view text) { T::from_text(text); };

template <typename T>
constexpr RecordRules rules_of() {
  if constexpr (requires { T::kRules; }) {
    return T::kRules;
  } else {
    return {};
  }
}

std::unexpected<std::string> invalid_type(const OrderedJson& found, std::string_view expected);
Result<uint64_t> read_unsigned(const OrderedJson& value, int bits);
Result<size_t> read_variant(const OrderedJson& value, std::span<const std::string_view> names,
                            bool object_form);
Json to_sorted(const OrderedJson& value);
// Null when the object lacks the key.
Result<const OrderedJson*> find_field(const OrderedJson& object, std::string_view key);
Result<> refuse_other_keys(const OrderedJson& object, std::span<const std::string_view> keys);

}  // namespace record_detail

template <typename T>
Result<T> read_json(const OrderedJson& value);

namespace record_detail {

template <typename T>
Result<> read_field(const OrderedJson& object, std::string_view key, T& field, bool has_default) {
  if (const OrderedJson* value = TRY(find_field(object, key))) {
    field = TRY(read_json<T>(*value));
  } else if (!kIsOptional<T> && !has_default) {
    return fail("missing field `{}`", key);
  }
  return {};
}

template <typename T>
Result<T> read_array_form(const OrderedJson& array) {
  T record{};
  Result<> outcome;
  size_t count = 0;
  const auto read = []<typename F>(const OrderedJson& value, F& field) -> Result<> {
    field = TRY(read_json<F>(value));
    return {};
  };
  T::fields(record, [&](std::string_view, auto& field, Absent = Absent::kNull) {
    if (outcome && count < array.size()) outcome = read(array[count], field);
    ++count;
  });
  TRY(std::move(outcome));
  if (count != array.size()) {
    return fail("invalid length {}, expected struct {} with {} elements", array.size(),
                T::kRules.name, count);
  }
  return record;
}

template <typename T>
Result<T> read_record(const OrderedJson& value) {
  static constexpr RecordRules kRules = rules_of<T>();
  if constexpr (kRules.reads_array_form) {
    if (value.is_array()) return read_array_form<T>(value);
  }
  if (!value.is_object()) return invalid_type(value, fmt::format("struct {}", kRules.name));

  T record{};
  Result<> outcome;
  std::vector<std::string_view> keys;
  T::fields(record, [&](std::string_view key, auto& field, Absent absent = Absent::kNull) {
    if (kRules.refuse_unknown_keys) keys.push_back(key);
    const bool has_default = kRules.default_missing_keys || absent == Absent::kDefault;
    if (outcome) outcome = read_field(value, key, field, has_default);
  });
  if (kRules.refuse_unknown_keys) TRY(refuse_other_keys(value, keys));
  TRY(std::move(outcome));
  return record;
}

}  // namespace record_detail

template <typename T>
Result<T> read_json(const OrderedJson& value) {
  using namespace record_detail;
  if constexpr (kIsOptional<T>) {
    if (value.is_null()) return T();
    return T(std::in_place, TRY(read_json<typename T::value_type>(value)));
  } else if constexpr (kIsList<T>) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    T items;
    for (const OrderedJson& item : value) {
      items.insert(items.end(), TRY(read_json<typename T::value_type>(item)));
    }
    return items;
  } else if constexpr (kIsMap<T>) {
    if (!value.is_object()) return invalid_type(value, "a map");
    T entries;
    for (const auto& [key, item] : value.items()) {
      entries.insert_or_assign(key, TRY(read_json<typename T::mapped_type>(item)));
    }
    return entries;
  } else if constexpr (TextValue<T>) {
    return T::from_text(TRY(read_json<std::string>(value)));
  } else if constexpr (std::same_as<T, bool>) {
    if (!value.is_boolean()) return invalid_type(value, "a boolean");
    return value.get<bool>();
  } else if constexpr (std::unsigned_integral<T>) {
    return static_cast<T>(TRY(read_unsigned(value, std::numeric_limits<T>::digits)));
  } else if constexpr (std::same_as<T, std::string>) {
    if (!value.is_string()) return invalid_type(value, "a string");
    return value.get<std::string>();
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(TRY(read_variant(value, enum_names(T()), kReadsObjectForm<T>)));
  } else if constexpr (std::same_as<T, Json>) {
    return to_sorted(value);
  } else {
    return read_record<T>(value);
  }
}

template <typename T>
void write_json(JsonWriter& writer, const T& value) {
  using namespace record_detail;
  if constexpr (kIsOptional<T>) {
    value ? write_json(writer, *value) : writer.raw("null");
  } else if constexpr (kIsList<T>) {
    writer.begin_array();
    for (const auto& item : value) {
      writer.element();
      write_json(writer, item);
    }
    writer.end_array();
  } else if constexpr (kIsMap<T>) {
    writer.begin_object();
    for (const auto& [key, item] : value) {
      writer.key(key);
      write_json(writer, item);
    }
    writer.end_object();
  } else if constexpr (TextValue<T>) {
    writer.string(value.text());
  } else if constexpr (std::same_as<T, bool>) {
    writer.raw(value ? "true" : "false");
  } else if constexpr (std::integral<T>) {
    const fmt::format_int digits(value);
    writer.raw({digits.data(), digits.size()});
  } else if constexpr (std::same_as<T, std::string> || std::same_as<T, std::string_view>) {
    writer.string(value);
  } else if constexpr (std::is_enum_v<T>) {
    writer.string(enum_name(value));
  } else if constexpr (std::same_as<T, Json>) {
    writer.value(value);
  } else if constexpr (std::same_as<T, RawJson>) {
    writer.raw(value.text);
  } else {
    writer.begin_object();
    T::fields(value, [&]<typename F>(std::string_view key, const F& field,
                                     [[maybe_unused]] Absent absent = Absent::kNull) {
      if constexpr (kIsOptional<F>) {
        if (!field && absent == Absent::kOmitted) return;
      }
      writer.key(key);
      write_json(writer, field);
    });
    writer.end_object();
  }
}

template <typename T>
Result<T> from_json_text(std::string_view text) {
  return read_json<T>(TRY(parse_ordered_json(text)));
}

template <typename T>
std::string to_json_text(const T& value, JsonStyle style = JsonStyle::kCompact) {
  JsonWriter writer(style);
  write_json(writer, value);
  return std::move(writer).finish();
}

}  // namespace orvana
