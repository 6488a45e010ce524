#pragma once

#include <functional>

#include "remote_app_server/turn.h"

namespace orvana {

// Runs the turn in a `codex exec` of its own, for as long as that takes. `spawn_failed` is called
// when the program cannot even be started.
Result<AppServerTurnOutput> run_codex_exec(const CodexTurn& turn,
                                           const std::function<void()>& spawn_failed);

}  // namespace orvana
