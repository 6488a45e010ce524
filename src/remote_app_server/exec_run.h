#pragma once

#include <stop_token>

#include "base/secret_filter.h"
#include "remote_app_server/turn.h"
#include "remote_types/messages.h"

namespace orvana {

// Runs a turn as a `codex exec` process of its own, which does not outlive the call. It has no time
// limit, and its progress is status lines only.
TurnResult run_exec_turn(const TurnRequest& request, const ProgressSink& progress,
                         const SecretFilter& secrets, std::stop_token stop);

}  // namespace orvana
