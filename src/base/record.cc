#include "base/record.h"

#include <algorithm>

#include "base/text.h"

namespace orvana::record_detail {
namespace {

// A reader may be handed any value where it looks for a record, and must not throw for it.
Result<const OrderedJson::object_t*> members_of(const OrderedJson& object) {
  if (!object.is_object()) return invalid_type(object, "a map");
  return object.get_ptr<const OrderedJson::object_t*>();
}

std::string describe(const OrderedJson& value) {
  if (value.is_null()) return "null";
  if (value.is_array()) return "sequence";
  if (value.is_object()) return "map";
  if (value.is_string()) {
    return fmt::format("string {}", quoted_excerpt(value.dump(
                                        -1, ' ', false, OrderedJson::error_handler_t::replace)));
  }
  const char* type = value.is_boolean()        ? "boolean"
                     : value.is_number_float() ? "floating point"
                                               : "integer";
  return fmt::format("{} `{}`", type, value.dump());
}

std::string describe_choice(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  return fmt::format("one of `{}`", fmt::join(names, "`, `"));
}

Result<size_t> find_variant(std::string_view name, std::span<const std::string_view> names) {
  const auto found = std::ranges::find(names, name);
  if (found == names.end()) {
    return fail("unknown variant `{}`, expected {}", quoted_excerpt(name), describe_choice(names));
  }
  return found - names.begin();
}

}  // namespace

std::unexpected<std::string> invalid_type(const OrderedJson& found, std::string_view expected) {
  return fail("invalid type: {}, expected {}", describe(found), expected);
}

Result<uint64_t> read_unsigned(const OrderedJson& value, int bits) {
  if (value.is_number_unsigned() && value.get<uint64_t>() <= UINT64_MAX >> (64 - bits)) {
    return value.get<uint64_t>();
  }
  const std::string expected = fmt::format("u{}", bits);
  if (!value.is_number_integer()) return invalid_type(value, expected);
  return fail("invalid value: {}, expected {}", describe(value), expected);
}

Result<size_t> read_variant(const OrderedJson& value, std::span<const std::string_view> names,
                            bool object_form) {
  if (value.is_string()) return find_variant(value.get_ref<const std::string&>(), names);
  if (!object_form) return invalid_type(value, "a string");
  if (!value.is_object()) return invalid_type(value, "string or map");
  if (value.size() != 1) return fail("invalid value: map, expected map with a single key");

  const auto& [name, content] = TRY(members_of(value))->front();
  const size_t index = TRY(find_variant(name, names));
  if (!content.is_null()) return invalid_type(content, "unit");
  return index;
}

Json to_sorted(const OrderedJson& value) {
  if (!value.is_structured()) return Json(value);
  Json sorted = value.is_array() ? Json::array() : Json::object();
  for (auto item = value.begin(); item != value.end(); ++item) {
    (value.is_array() ? sorted.emplace_back() : sorted[item.key()]) = to_sorted(*item);
  }
  return sorted;
}

Result<const OrderedJson*> find_field(const OrderedJson& object, std::string_view key) {
  const OrderedJson* found = nullptr;
  for (const auto& [name, value] : *TRY(members_of(object))) {
    if (name != key) continue;
    if (found) return fail("duplicate field `{}`", key);
    found = &value;
  }
  return found;
}

Result<> refuse_other_keys(const OrderedJson& object, std::span<const std::string_view> keys) {
  for (const auto& [name, value] : *TRY(members_of(object))) {
    if (std::ranges::find(keys, name) == keys.end()) {
      return fail("unknown field `{}`, expected {}", quoted_excerpt(name), describe_choice(keys));
    }
  }
  return {};
}

}  // namespace orvana::record_detail
