/*
 * Answers from the last lookup while it still holds for the same custom path, and otherwise
 * searches again and stores the result. The lock is not held during the search, so two threads may
 * search at once.
 */
#include "remote_bridge/cli_cache.h"

#include "codex_app/installation.h"

namespace orvana {

std::optional<std::string> CliCache::resolve_cached_cli_path(
    const std::optional<std::string>& custom_app_path) {
  constexpr std::chrono::seconds kAbsenceLifetime(20);
  const auto now = std::chrono::steady_clock::now();
  const std::optional<CachedCliLookup> last = *lookup_.must_lock();
  if (last && last->lookup_key == custom_app_path &&
      (last->cli_path ? codex_.files.is_file(*last->cli_path)
                      : now - last->checked_at < kAbsenceLifetime)) {
    return last->cli_path;
  }
  auto cli_path = detect_codex_installation(codex_, custom_app_path).cli_path;
  *lookup_.must_lock() = {custom_app_path, cli_path, now};
  return cli_path;
}

}  // namespace orvana
