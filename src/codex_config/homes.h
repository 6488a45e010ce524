#pragma once

#include <string_view>
#include <vector>

#include "base/result.h"
#include "codex_config/context.h"
#include "config/persisted_config.h"

// Which Codex home the application works on. Nothing here creates one.

namespace orvana {

// The home in use. A custom one must be absolute: "~" is not expanded.
Result<Path> resolve_codex_home(const CodexContext& context, CustomHome custom);

// The home that Codex uses by itself, and in official mode.
Result<Path> personal_codex_home(const CodexContext& context);

// The homes that the application knows: the personal one, the dedicated relay home, the custom one,
// the one that CODEX_HOME names in its environment, and the phone's within each. Each once, as it
// is spelled; they need not exist.
std::vector<Path> known_codex_homes(const CodexContext& context, CustomHome custom);

// Whether the paths are spelled alike, or both exist and lead to one place.
bool same_codex_home(FileSystem& files, const Path& a, const Path& b);
// Fails only when the personal home cannot be located.
Result<bool> is_personal_codex_home(const CodexContext& context, const Path& home);

// Stores the trimmed value, or none for a blank one. A change drops the cached model directory and
// adds the home that was set to the former ones; a relative path is refused and changes nothing.
// The caller saves the settings.
Result<> set_codex_home(PersistedConfig& config, std::string_view value);

}  // namespace orvana
