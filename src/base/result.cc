#include "base/result.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace orvana {

std::string error_text(const std::error_code& error) {
  const std::string system = error.message();
  if (error.category() != std::generic_category() && error.category() != std::system_category()) {
    return system;
  }
  switch (error.value()) {
    case EIO:
      return fmt::format("磁盘读写错误（{}）", system);
    case ENOSPC:
    case EDQUOT:
      return fmt::format("磁盘空间不足（{}）", system);
    case EROFS:
      return fmt::format("磁盘为只读（{}）", system);
    default:
      return system;
  }
}

void fatal(std::string_view message) {
  fmt::print(stderr, "{}\n", message);
  // Other threads may still be running, so static objects must not be destroyed.
  std::_Exit(101);
}

}  // namespace orvana
