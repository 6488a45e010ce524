#pragma once

#include <stop_token>
#include <string>

#include "base/clock.h"
#include "base/result.h"

namespace orvana {

// Why a wait ended without what it waited for.
enum class WaitError { kStopped, kTimedOut, kClosed };

std::string error_text(WaitError error);

template <typename T = void>
using WaitResult = Result<T, WaitError>;

// Sleeps, unless a stop is requested first.
WaitResult<> sleep_for(Duration duration, std::stop_token stop);

}  // namespace orvana
