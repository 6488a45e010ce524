#include "os/opener.h"

#include "os/child_process.h"

namespace orvana {

Result<> Opener::open_path(const Path& path) {
  if (!path.is_absolute()) return fail("not an absolute path: {}", path);
  return open(path);
}

Result<> Opener::open(const std::string& target) {
  // xdg-open may run for as long as the handler does, but it gives up at once when there is none.
  constexpr Duration kTimeToFail{200};
  auto child = TRY(
      ChildProcess::spawn({.program = "xdg-open", .arguments = {target}}).context("xdg-open: {}"));
  const auto status = child.wait({}, deadline_after(kTimeToFail));
  std::move(child).release();
  if (status && !status->is_success()) {
    return fail("xdg-open: exit status {}", status->code.value_or(-1));
  }
  return {};
}

}  // namespace orvana
