#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "app/launcher_state.h"
#include "base/clock.h"
#include "base/file_system.h"
#include "codex_config/context.h"
#include "manifest/app_context.h"
#include "probe/relay_access.h"
#include "remote_manager/manager.h"
#include "shell/shell.h"
#include "skill_market/installer.h"
#include "skill_market/skill_probe.h"
#include "task_activity/task_activity.h"
#include "updater/self_update.h"

namespace orvana {

// Whether the Codex home was switched before the settings that match it are saved.
enum class HomeSwitch { kLeft, kSwitched };

// What commands work with. Start-up makes one, which outlives every command and task.
struct Services {
  const AppContext& context;
  Shell& shell;
  FileSystem& files;
  Clock clock;
  // The application's own.
  Path cache_directory;
  // The running program.
  Path executable;
  PendingUpdateState pending_update;
  // Held while the program is being updated.
  std::mutex launcher_update;
  // Held while the Codex app is being installed.
  std::mutex codex_install;
  LauncherState launcher;
  CodexContext codex;
  SkillMarketState market;
  SkillProbe skill_probe;
  TaskActivity task_activity;
  // Start-up makes it once the members above are there, since it is handed them; it is there from
  // then on. Its tasks use them until it is destroyed.
  std::optional<RemoteManager> remote;

  const Product& product() const { return context.product; }
  // Where the installs and updates note their workspaces, which a start after a kill clears.
  Path workspace_journal() const { return cache_directory / "workspaces"; }
  // What every copy of the application locks while it updates itself.
  std::optional<Path> update_lock() const {
    if (!codex.settings_directory) return std::nullopt;
    return *codex.settings_directory / "update.lock";
  }

  NetworkSettings network(bool no_proxy) const;
  // How the relay is to be reached under these settings.
  RelayAccess relay_access(const PersistedConfig& config) const;
  // Sends each report to the page as this event.
  ProgressReporter progress_events(std::string event) const;

  // These two hold the launcher's lock only while they read.
  Result<PersistedConfig> copy_settings();
  Result<bool> no_proxy_setting();

  // Saves the settings as they are. A change that cannot be saved stays in memory.
  Result<> save_settings(const InnerLauncherState& state);
  // Saves `config`, and only then puts it in place of the settings, as it does after a save whose
  // folder could not be flushed, which then fails with a message that says so. Where the Codex home
  // has been switched to match `config` already, a failed save says that the home has changed.
  Result<> replace_settings(InnerLauncherState& state, PersistedConfig config, HomeSwitch home);
};

}  // namespace orvana
