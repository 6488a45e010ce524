#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "base/clock.h"
#include "base/file_system.h"
#include "base/guarded.h"
#include "base/secret_filter.h"
#include "codex_config/phone_turns.h"
#include "manifest/product.h"

namespace orvana {

// What the readers and writers of Codex homes need from outside. The application owns one, and any
// thread may use it. A function that takes it without `const` takes the lock, and blocks.
struct CodexContext {
  FileSystem& files;
  const Product& product;
  Clock clock;
  std::optional<Path> user_home;
  // Every key that is read from a home is held here, and so masked wherever it would leave.
  SecretFilter& secrets;
  // The application's own settings, with the channels' secrets. A phone's Codex must not see it.
  std::optional<Path> settings_directory = std::nullopt;
  // Where CODEX_HOME in the application's environment points: the user's own Codex looks there.
  std::optional<Path> environment_codex_home = std::nullopt;
  // Held from a writer's first read to its answer, through `begin_home_change`, which also locks
  // out the other copies of the application. It is taken after the launcher's lock, never before.
  // Other programs are not locked out: the transaction notices them instead.
  Guarded<std::monostate> CONFIG_WRITE_LOCK{"配置写入锁不可用"};
  // The phone's turns, which a writer of their home ends first.
  PhoneTurns phone_turns;
};

// The `custom_codex_home` setting. Absent or blank means the dedicated relay home.
using CustomHome = std::optional<std::string_view>;

}  // namespace orvana
