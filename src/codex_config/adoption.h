#pragma once

#include "base/result.h"
#include "codex_config/context.h"

// Codex and the user both edit config.toml. In a home that exists only for the relay, their edits
// are taken as the new baseline, so that the next switch keeps them instead of refusing.

namespace orvana {

// Does nothing in the personal home: a restore there would drop the adopted edits.
Result<> adopt_codex_edits_in_relay_home(CodexContext& context, const Path& home);

// True when there were edits. Refuses when they left the relay or touched another managed file.
Result<bool> adopt_dedicated_relay_home_config_edits(CodexContext& context, const Path& home);

}  // namespace orvana
