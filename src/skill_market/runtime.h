#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/file_system.h"
#include "skill_market/records.h"

// What a SKILL.md says that it needs on this machine. Nothing is run and nothing fails: what cannot
// be read is passed over.

namespace orvana {

// Looks for the commands that these texts declare, on the path and in the usual places. Nothing
// when they declare none.
std::optional<RuntimeCheck> check_runtime(FileSystem& files, const std::optional<Path>& user_home,
                                          std::span<const std::string> texts);

// For display: `lead`, then the text's `metadata` and `compatibility` entries as they stand.
std::optional<std::string> declared_requirements(std::optional<std::string_view> text,
                                                 const std::optional<std::string>& lead = {});

}  // namespace orvana
