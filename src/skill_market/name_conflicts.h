#pragma once

#include <optional>
#include <string>
#include <vector>

#include "skill_market/installer_files.h"
#include "skill_market/records_file.h"

namespace orvana {

// Refuses the place `install_path`, a canonical root and a skill's name, when that name is taken in
// any letter case: by a record, by an entry of the root, or by the SKILL.md of any skill that Codex
// would find from there. The skill that is being updated does not count, nor does the entry
// `ignored`.
Result<> check_conflicts(FileSystem& files, const Path& install_path,
                         const std::vector<Record>& records,
                         const std::optional<std::string>& update_id, const Path& ignored = {});

}  // namespace orvana
