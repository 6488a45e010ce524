#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

// Parsing JSON, and looking into values of no fixed shape. Records are in base/record.h.

namespace orvana {

// Keeps the keys of an object in ascending byte order.
using Json = nlohmann::json;
// Keeps them in the order of the document.
using OrderedJson = nlohmann::ordered_json;

// Values are walked recursively, so a deeper document is refused when it is parsed.
inline constexpr size_t kMaxJsonDepth = 128;

// Strict JSON in UTF-8, with nothing but white space around the one value. The error never quotes
// the text, which may hold a secret. Of a repeated key the last value counts.
Result<Json> parse_json(std::string_view text);
// The same, except that a repeated key stays repeated, for the record reader to see.
Result<OrderedJson> parse_ordered_json(std::string_view text);

// The member `key` of the object in `text`, read without parsing it, provided that it is a string
// with no escape in it, that no name has one or is that key again, and that stepping over the text
// finds no fault. Nothing otherwise: it is for choosing whether to parse at all, and the other
// members are only stepped over.
std::optional<std::string_view> peek_string_member(std::string_view text, std::string_view key);

// Each gives the member when `value` is an object that has it with that type, and else nothing.
const Json* find_member(const Json& value, std::string_view key);
const Json* object_member(const Json& value, std::string_view key);
const Json* array_member(const Json& value, std::string_view key);
std::optional<std::string> string_member(const Json& value, std::string_view key);
std::optional<bool> bool_member(const Json& value, std::string_view key);
std::optional<uint64_t> unsigned_member(const Json& value, std::string_view key);
std::optional<int64_t> signed_member(const Json& value, std::string_view key);

// The member, or a null in its place.
const Json& member_or_null(const Json& value, std::string_view key);
// The member if it is an array, else an empty one.
const Json& elements_of(const Json& value, std::string_view key);
// The first of these members that is present, trimmed, provided that it is a string and not blank.
std::optional<std::string> text_member(const Json& value,
                                       std::initializer_list<std::string_view> keys);

}  // namespace orvana
