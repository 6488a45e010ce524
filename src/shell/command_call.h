#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/record.h"
#include "base/result.h"

namespace orvana {

// A command's result as JSON text, or its message.
using CommandOutcome = Result<RawJson>;

// One call from the page.
struct CommandCall {
  std::string command;
  // Normally an object of arguments; a binary value when the call carried raw bytes.
  OrderedJson payload;
  // Called once, from any thread. A call that is never answered is dropped at exit.
  std::function<void(CommandOutcome)> reply;

  // An argument, read as strictly as a record's field. An optional one may be missing or null. No
  // text in it may hold a NUL, unless it is taken as a JSON value to pass on: no command takes one,
  // and a path would be cut short by it.
  template <typename T>
  Result<T> argument(std::string_view key) const {
    return read_argument<T>(key).context("invalid args `{}` for command `{}`: {}", key, command);
  }

 private:
  // Null when the payload lacks the key.
  Result<const OrderedJson*> find_argument(std::string_view key) const;
  static Result<> refuse_nul(const OrderedJson& value);

  template <typename T>
  Result<T> read_argument(std::string_view key) const {
    if (const OrderedJson* value = TRY(find_argument(key))) {
      if constexpr (!std::same_as<T, Json> && !std::same_as<T, std::optional<Json>>) {
        TRY(refuse_nul(*value));
      }
      return read_json<T>(*value);
    }
    if constexpr (record_detail::kIsOptional<T>) {
      // To some commands "not given" means "clear it", which a garbled payload must not say.
      if (payload.is_object() || payload.is_null()) return T();
      return record_detail::invalid_type(payload, "a map");
    }
    return fail("command {} missing required key {}", command, key);
  }
};

// A command without a result answers null.
template <typename T>
CommandOutcome to_outcome(const Result<T>& result) {
  if (!result) return std::unexpected(result.error());
  if constexpr (std::is_void_v<T>) {
    return RawJson{"null"};
  } else {
    return RawJson{to_json_text(*result)};
  }
}

}  // namespace orvana
