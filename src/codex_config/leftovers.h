#pragma once

#include <cstdint>
#include <functional>

#include "codex_config/context.h"

namespace orvana {

// Removes what writers that were killed have left in the homes that the application knows (the
// personal one, the dedicated relay home, the custom one, and the phone's within each): temporary
// files, half-made snapshots and unfinished journals, which may hold a key or a login. What a
// process that `is_running` names may still be writing stays. Failures are ignored.
void remove_leftovers_in_codex_homes(const CodexContext& context, CustomHome custom,
                                     const std::function<bool(int64_t process)>& is_running);

}  // namespace orvana
