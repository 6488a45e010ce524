#pragma once

#include <stdexcept>
#include <string>

#include <gmock/gmock.h>

#include "base/result.h"

namespace orvana {

// The value of a result that must have one. A failure ends the test with its message.
template <typename T, typename E>
T must(Result<T, E> result) {
  if (!result) throw std::runtime_error(error_text(result.error()));
  return std::move(result).take();
}

// The message of a result, for comparing; "ok" when it succeeded.
template <typename T, typename E>
std::string message_of(const Result<T, E>& result) {
  return result ? "ok" : error_text(result.error());
}

}  // namespace orvana
