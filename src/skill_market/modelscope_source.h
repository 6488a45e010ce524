#pragma once

#include <cstdint>
#include <string_view>

#include "skill_market/hosted_source.h"
#include "skill_market/market_client.h"

// ModelScope keeps each skill in a repository. Its remote id is "namespace/name".

namespace orvana {

// One entry that cannot be read fails the page.
Result<SearchPage> search_modelscope(const MarketClient& client, std::string_view query,
                                     uint32_t page);

// Refuses an answer about any other skill. The package is that of the latest commit if the platform
// names it, and else whatever the branch holds.
Result<HostedSkill> load_modelscope_skill(const MarketClient& client,
                                          const SkillIdentity& identity);

}  // namespace orvana
