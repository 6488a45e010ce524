#pragma once

#include <optional>

#include "base/result.h"
#include "codex_config/context.h"
#include "codex_config/inspection.h"
#include "codex_config/transaction.h"

// Taking the relay out of a home again. Both refuse, and write nothing, rather than overwrite what
// someone else has changed.

namespace orvana {

// Puts the official snapshot back byte for byte. Without a complete one, it removes only what is
// provably the relay writer's.
Result<CodexConfigSnapshot> restore_official_config(CodexContext& context, CustomHome custom);

// What official mode needs of the files: restores the home in use if it is the personal home and
// the relay is in it, wholly or in part. Any other home keeps its relay files for the way back.
// Nothing when it left the home as it was.
Result<std::optional<Applied>> leave_relay_in_personal_home(CodexContext& context,
                                                            CustomHome custom);

}  // namespace orvana
