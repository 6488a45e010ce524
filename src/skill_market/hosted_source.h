#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/url.h"
#include "skill_market/records.h"

// What the clients of the two platforms share. Private to this folder.

namespace orvana {

inline constexpr uint32_t kSearchPageSize = 24;

// A skill as its platform describes it now, and where its package is.
struct HostedSkill {
  SkillDetail detail;
  Url package;
};

// The first of these members that is a string and not blank, trimmed.
std::optional<std::string> first_text(const Json& value,
                                      std::initializer_list<std::string_view> keys);
// Why a platform says that it failed.
std::string refusal_reason(const Json& answer, std::string_view key);

// Whether the text can be a namespace or a name: letters, digits and `punctuation`.
bool is_identity_component(std::string_view text, std::string_view punctuation);
// An address under one of the product's. Each segment is a fixed word, an identity component or a
// commit, and so needs no escaping.
Url platform_url(std::string_view origin, std::initializer_list<std::string_view> segments);

SearchPage make_search_page(SkillSource source, std::vector<MarketSkill> items, uint32_t page,
                            std::optional<uint64_t> total);

}  // namespace orvana
