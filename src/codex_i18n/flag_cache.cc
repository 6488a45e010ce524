#include "codex_i18n/flag_cache.h"

namespace orvana {
namespace {

constexpr const char* kFlag = "enable_i18n";

using Pointer = OrderedJson::json_pointer;

// Calls `visit` with the place and the value of each flag.
void for_each_flag(auto& value, const Pointer& place, const auto& visit) {
  if (value.contains(kFlag)) visit(place.to_string(), value.at(kFlag));
  for (const auto& member : value.items()) {
    if (member.value().is_structured() && member.key() != kFlag) {
      for_each_flag(member.value(), place / member.key(), visit);
    }
  }
}

}  // namespace

std::optional<FlagCache> FlagCache::parse(std::string_view text) {
  auto item = parse_ordered_json(text);
  if (!item || !item->contains("data") || !item->at("data").is_string()) return std::nullopt;
  auto data = parse_ordered_json(item->at("data").get_ref<const std::string&>());
  if (!data) return std::nullopt;
  return FlagCache(std::move(item).take(), std::move(data).take());
}

FlagValues FlagCache::flags() const {
  FlagValues values;
  for_each_flag(data_, Pointer(), [&](const std::string& place, const OrderedJson& flag) {
    values.emplace(place, Json(flag));
  });
  return values;
}

std::string FlagCache::text_with(const FlagValues& values) const {
  OrderedJson data = data_;
  for_each_flag(data, Pointer(), [&](const std::string& place, OrderedJson& flag) {
    if (values.contains(place)) flag = OrderedJson(values.at(place));
  });
  OrderedJson item = item_;
  item["data"] = data.dump();
  return item.dump();
}

}  // namespace orvana
