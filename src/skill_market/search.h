#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "skill_market/market_client.h"
#include "skill_market/records.h"

namespace orvana {

// A page from the source, or without one from SkillHub and then ModelScope, which are asked side by
// side. Only the arguments can be refused: a source that fails or stalls says so on its own page.
Result<std::vector<SearchPage>> search_market(const MarketClient& client, std::string_view query,
                                              std::optional<SkillSource> source, uint32_t page);

}  // namespace orvana
