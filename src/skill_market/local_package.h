#pragma once

#include <string_view>

#include "skill_market/installer.h"

namespace orvana {

// Stages a ZIP file that the page has read, as a skill with an identity of its own.
Result<PreparedInstall> prepare_local_package(FileSystem& files, SkillMarketState& market,
                                              std::string_view file_name,
                                              std::string_view data_base64);

}  // namespace orvana
