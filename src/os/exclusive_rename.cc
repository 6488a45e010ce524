#include "os/exclusive_rename.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>

namespace orvana {
namespace {

#ifdef __APPLE__
constexpr unsigned kNoReplace = RENAME_EXCL;
constexpr unsigned kExchange = RENAME_SWAP;
#else
constexpr unsigned kNoReplace = RENAME_NOREPLACE;
constexpr unsigned kExchange = RENAME_EXCHANGE;
#endif

bool holds_nul(const Path& path) {
  return path.native().contains('\0');
}

// One rename in one step, with flags that the platform's own call takes.
IoResult<> rename_with(const Path& from, const Path& to, unsigned flags) {
  if (holds_nul(from) || holds_nul(to)) {
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
#ifdef __APPLE__
  const int status = ::renamex_np(from.c_str(), to.c_str(), flags);
#else
  const int status = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
#endif
  if (status != 0) return last_system_error();
  return {};
}

}  // namespace

IoResult<> rename_exclusively(const Path& from, const Path& to) {
  return rename_with(from, to, kNoReplace);
}

IoResult<> exchange_paths(const Path& first, const Path& second) {
  return rename_with(first, second, kExchange);
}

bool is_unsupported(const std::error_code& error) {
  // A file system without the step answers EINVAL on Linux and ENOTSUP on macOS.
  return error.category() == std::system_category() &&
         (error.value() == EINVAL || error.value() == ENOTSUP || error.value() == ENOSYS);
}

}  // namespace orvana
