#include "os/exclusive_rename.h"

#include <cstdio>

#include <fcntl.h>

namespace orvana {

IoResult<> rename_exclusively(const Path& from, const Path& to) {
  if (from.native().contains('\0') || to.native().contains('\0')) {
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

}  // namespace orvana
