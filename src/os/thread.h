#pragma once

#include <functional>

#include "base/file_system.h"

namespace orvana {

// Runs `work`, which must not throw, on a named thread with a stack of that size, and waits for it.
IoResult<> run_on_thread(const char* name, size_t stack_bytes, const std::function<void()>& work);

}  // namespace orvana
