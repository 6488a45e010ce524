#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/file_lock.h"
#include "base/result.h"
#include "codex_config/context.h"

// The one way in for whoever writes a Codex home.

namespace orvana {

// Held from a writer's first read of a home to its answer. It holds the lock of this process and
// the one that every copy of the application on this account shares, in the settings folder.
class HomeChange {
 public:
  HomeChange(HomeChange&&) = default;

 private:
  friend Result<HomeChange> begin_home_change(CodexContext& context, const Path& home);
  friend void settle_codex_homes(CodexContext& context, CustomHome custom,
                                 const std::function<bool(int64_t process)>& is_running);

  HomeChange(Guarded<std::monostate>::Lock process, std::optional<FileLock> copies)
      : process_(std::move(process)), copies_(std::move(copies)) {}

  Guarded<std::monostate>::Lock process_;
  std::optional<FileLock> copies_;
};

// Waits a while for another copy that changes a home, and refuses after that. Then it ends the
// phone turns that run in `home`, each told so, and waits for them to be gone, so that nothing is
// rewritten under a running turn; and it settles what a change that was cut short left in the home
// (`roll_back_interrupted_changes`), which must succeed before anything else is written there.
Result<HomeChange> begin_home_change(CodexContext& context, const Path& home);

// At start: removes what killed writers left in every home that the application knows, and
// settles the changes that were cut short there, unless another copy is changing a home at this
// moment, or the settings folder is yet to be made. What is not settled waits for the next change
// of that home, which reports what cannot be.
void settle_codex_homes(CodexContext& context, CustomHome custom,
                        const std::function<bool(int64_t process)>& is_running);

}  // namespace orvana
