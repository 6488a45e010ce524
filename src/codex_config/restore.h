#pragma once

#include "base/result.h"
#include "codex_config/context.h"
#include "codex_config/inspection.h"

// Taking the relay out of a home again. Both refuse, and write nothing, rather than overwrite what
// someone else has changed.

namespace orvana {

// Puts the official snapshot back byte for byte. Without a complete one, it removes only what is
// provably the relay writer's.
Result<CodexConfigSnapshot> restore_official_config(CodexContext& context, CustomHome custom);

// What official mode needs of the files: restores the home in use if it is the personal home and
// the relay is in it, wholly or in part. Any other home keeps its relay files for the way back.
// True when it restored the home.
Result<bool> leave_relay_in_personal_home(CodexContext& context, CustomHome custom);

}  // namespace orvana
