#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

// The Codex app offers its translations only while the feature flag `enable_i18n` is on. Offline it
// reads its flags from a cache: Local Storage items that hold a JSON object whose `data` is JSON
// text again.

namespace orvana {

inline constexpr std::string_view kFlagCacheNamePrefix = "statsig.cached.evaluations.";

// The values of `enable_i18n` in one item, by the JSON pointer of the object that has the key.
using FlagValues = std::map<std::string, Json>;

class FlagCache {
 public:
  // Nothing for a text of any other shape.
  static std::optional<FlagCache> parse(std::string_view text);

  FlagValues flags() const;
  // The item's text with these values, as far as it has a flag at their places.
  std::string text_with(const FlagValues& values) const;

 private:
  FlagCache(OrderedJson item, OrderedJson data) : item_(std::move(item)), data_(std::move(data)) {}

  OrderedJson item_;
  OrderedJson data_;
};

}  // namespace orvana
