#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/guarded.h"
#include "base/url.h"
#include "config/endpoints.h"
#include "config/persisted_config.h"

namespace orvana {

struct InnerLauncherState {
  Path config_path;
  PersistedConfig config;
  std::vector<EndpointConfig> endpoints;
  // The endpoint whose site the window was last sent to, and its address for as long as the window
  // may stay there. Neither is saved.
  std::optional<std::string> active_endpoint_id;
  std::optional<Url> active_origin;
  // The address of the local page.
  std::optional<Url> launcher_url;
};

// Where the settings live while the application runs. A command holds the lock across a change and
// its save, and never across a wait for the network. It is taken before `CONFIG_WRITE_LOCK`.
class LauncherState : public Guarded<InnerLauncherState> {
 public:
  explicit LauncherState(InnerLauncherState inner)
      : Guarded("启动器状态锁定失败", std::move(inner)) {}

  // For those who have nobody to answer to: a broken lock ends the application.
  Lock lock_or_stop() {
    auto locked = lock();
    if (!locked) fatal("launcher state mutex poisoned");
    return std::move(locked).take();
  }
};

}  // namespace orvana
