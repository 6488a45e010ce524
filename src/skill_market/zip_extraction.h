#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "skill_market/installer_files.h"
#include "skill_market/records.h"

namespace orvana {

// Unpacks the bytes of a ZIP archive into an empty private directory, and answers the revision that
// a ModelScope archive names. It makes nothing but plain files and directories, and no file longer
// than the archive declares. After a failure the caller removes what has been written.
Result<std::optional<std::string>> extract_archive(const InstallerFiles& files,
                                                   std::string_view archive,
                                                   const Path& destination,
                                                   const MarketSkill& skill);

}  // namespace orvana
