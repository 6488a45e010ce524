#pragma once

#include <memory>

namespace orvana {

template <auto Release>
struct ReleaseWith {
  void operator()(auto* pointer) const { Release(pointer); }
};

// Owns an object of a C library, which the function `Release` gives back.
template <typename T, auto Release>
using Handle = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace orvana
