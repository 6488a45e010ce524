#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "base/task_group.h"
#include "remote_manager/platforms.h"
#include "remote_manager/settings_change.h"
#include "remote_manager/status_board.h"

namespace orvana {

// Starts, stops, binds and reports the chat channels and the hub. Any thread may call, holding no
// lock. Destroying it stops every loop and turn, and waits for them.
class RemoteManager {
 public:
  struct Setup {
    CodexContext& codex;
    TaskActivity& task_activity;
    // Of remote-channels.json.
    Path config_path;
    std::string app_version;
    BridgeContextProvider context;
    // Called from any thread when the overview has changed.
    std::function<void()> changed;
    RemotePlatforms platforms;
  };

  explicit RemoteManager(Setup setup);
  // Gives the replies to turns that the exit broke off up to two seconds, in all, to be sent.
  ~RemoteManager();

  // Renews a pairing code that has expired, and creates a missing default workspace.
  RemoteOverviewDto overview(const std::optional<std::string>& custom_codex_app_path);
  // The overview's `default_cwd`, alone.
  std::string default_cwd();
  // Changes nothing unless everything is valid and has been saved.
  Result<> update_settings(const RemoteSettingsChange& change);

  void auto_start_enabled_channels(bool no_proxy);
  // Starts it afresh, and for later runs of the application too.
  Result<> start_channel_opt(RemoteChannelKind kind, bool no_proxy);
  // The channel is stopped even when that cannot be saved, which is the failure.
  Result<> stop_channel(RemoteChannelKind kind);
  Result<> unbind_channel(RemoteChannelKind kind);

  // Keeps nothing that cannot be saved.
  Result<> save_credentials(RemoteChannelKind kind, const ChannelCredentials& credentials,
                            bool no_proxy);
  // Asks the platform for a code, and watches it in the background.
  Result<QrSessionDto> start_qr_binding(RemoteChannelKind kind, bool no_proxy,
                                        std::stop_token stop);
  void cancel_active_qr();

 private:
  ChatPlatform& platform(RemoteChannelKind kind) const;
  NetworkSettings network(bool no_proxy) const;

  // Runs a task that ends for `own` as well as for the application's exit.
  void spawn_stoppable(std::stop_source own, TaskGroup::Task task);
  void run_line(Line line, ChannelLoop& loop, bool no_proxy);
  void start_cloud_hub_opt();
  void stop_cloud_hub();
  void log(Line line, LogDirection direction, std::string_view summary);

  // With `control_` held.
  Result<> start_locked(RemoteChannelKind kind, bool no_proxy);
  Result<> stop_locked(RemoteChannelKind kind);
  Result<> start_with_new_credentials(RemoteChannelKind kind, const std::string& log_line,
                                      bool no_proxy);

  void finish_binding(RemoteChannelKind kind, std::stop_token binding, const QrOutcome& outcome,
                      bool no_proxy);

  CodexContext& codex_;
  TaskActivity& task_activity_;
  const BridgeContextProvider context_;
  const RemotePlatforms platforms_;
  RemoteStore store_;
  RemoteBridge bridge_;
  StatusBoard board_;
  // Lets one start, stop or change of credentials happen at a time, so that what is stored and what
  // runs agree. It is taken before any other lock, and never held across a request.
  std::mutex control_;
  std::stop_source exit_;
  std::stop_source sending_;
  // Last, so that the tasks end before anything that they use. Each group may start tasks in the
  // other, so the destructor stops both before either goes.
  TaskGroup tasks_{exit_.get_token()};
  TaskGroup senders_{sending_.get_token()};
};

}  // namespace orvana
