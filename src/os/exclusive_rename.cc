#include "os/exclusive_rename.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>

namespace orvana {
namespace {

bool holds_nul(const Path& path) {
  return path.native().contains('\0');
}

}  // namespace

IoResult<> rename_exclusively(const Path& from, const Path& to) {
  if (holds_nul(from) || holds_nul(to)) {
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
#ifdef __APPLE__
  const int status = ::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL);
#else
  const int status = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#endif
  if (status != 0) return last_system_error();
  return {};
}

IoResult<> exchange_paths(const Path& first, const Path& second) {
  if (holds_nul(first) || holds_nul(second)) {
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
#ifdef __APPLE__
  const int status = ::renamex_np(first.c_str(), second.c_str(), RENAME_SWAP);
#else
  const int status =
      ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
#endif
  if (status != 0) return last_system_error();
  return {};
}

bool is_unsupported(const std::error_code& error) {
  // A file system without the step answers EINVAL on Linux and ENOTSUP on macOS.
  return error.category() == std::system_category() &&
         (error.value() == EINVAL || error.value() == ENOTSUP || error.value() == ENOSYS);
}

}  // namespace orvana
