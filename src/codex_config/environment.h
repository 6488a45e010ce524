#pragma once

#include <map>
#include <optional>
#include <string>

#include "base/file_system.h"

namespace orvana {

// Laid over this process's environment for a Codex process. No value removes the variable.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Points Codex at its home; a direct connection also hides the user's proxies from it.
EnvironmentChanges codex_environment(const Path& codex_home, bool direct_connection);

// Removes the variables by which Codex would find a key or a server outside its home.
void remove_api_variables(EnvironmentChanges& environment);

}  // namespace orvana
