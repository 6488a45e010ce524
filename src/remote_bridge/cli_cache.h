#pragma once

#include <optional>
#include <string>

#include "base/clock.h"
#include "base/guarded.h"
#include "codex_config/context.h"

namespace orvana {

// Remembers where `codex` is, so that not every message searches for it. Any thread may call.
class CliCache {
 public:
  explicit CliCache(const CodexContext& codex) : codex_(codex) {}

  // A tool that was found counts while its file exists; that there is none counts for 20 seconds.
  std::optional<std::string> resolve_cached_cli_path(
      const std::optional<std::string>& custom_app_path);
  void invalidate_cli_cache() { lookup_.must_lock()->reset(); }

 private:
  struct CachedCliLookup {
    std::optional<std::string> lookup_key;
    std::optional<std::string> cli_path;
    Instant checked_at;
  };

  const CodexContext& codex_;
  Guarded<std::optional<CachedCliLookup>> lookup_{"cli cache poisoned"};
};

}  // namespace orvana
