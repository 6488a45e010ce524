#pragma once

#include <cstdint>
#include <string_view>

#include "skill_market/hosted_source.h"
#include "skill_market/market_client.h"

// SkillHub names a skill by its publisher's handle, the namespace, and its slug, the remote id.

namespace orvana {

// One entry that cannot be read fails the page.
Result<SearchPage> search_skillhub(const MarketClient& client, std::string_view query,
                                   uint32_t page);

// Refuses an answer about any other skill. A SKILL.md that cannot be had is left out.
Result<HostedSkill> load_skillhub_skill(const MarketClient& client, const SkillIdentity& identity);

// Adds the versions to a detail that was loaded, or says in its notice why not.
void add_skillhub_versions(const MarketClient& client, SkillDetail& detail);

}  // namespace orvana
