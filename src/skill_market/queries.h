#pragma once

#include <optional>
#include <string>

#include "skill_market/installer.h"
#include "skill_market/market_client.h"
#include "skill_market/records.h"

// What needs both a platform and the installer. The installer is never held across a request, and
// no download outlives its call.

namespace orvana {

// What one command works with.
struct MarketAccess {
  MarketClient client;
  SkillMarketState& market;
  FileSystem& files;
  std::optional<Path> user_home;
};

// Downloads the skill's current package and stages it. The caller discards it.
Result<PreparedInstall> prepare_remote(const MarketAccess& access, const SkillIdentity& identity);

// If the platform hosts no text, the package is staged to be read, and discarded again.
Result<SkillDetail> load_skill_detail(const MarketAccess& access, const SkillIdentity& identity);

// Compares an installed skill with its platform's current package, and changes nothing.
Result<SkillUpdate> check_for_skill_update(const MarketAccess& access, const std::string& id);

// `missing` is the failure when no record has this id.
Result<InstalledSkill> find_installed_skill(SkillMarketState& market, const std::string& id,
                                            std::string_view missing = "安装记录不存在");

}  // namespace orvana
