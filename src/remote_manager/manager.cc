/*
 * Carries out start, stop, binding and settings requests by keeping three things in step: the
 * stored config, the run shown on the board, and the background task that does the work. A line
 * starts through run_line, where begin_run stops its earlier run before a new task is spawned. A
 * binding by code is requested without control_, polled in its own task, and takes the lock in
 * finish_binding when it may have credentials to store. A run or binding whose token is stopped
 * can no longer set its status on the board.
 */
#include "remote_manager/manager.h"

#include "remote_manager/channel_run.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

constexpr Duration kTimeToTellOfExit = 2s;

void clear_credentials(PersistedRemoteConfig& config, RemoteChannelKind kind) {
  switch (kind) {
    case RemoteChannelKind::kWeChat:
      config.wechat = {.base_url = config.wechat.base_url};
      // These tokens sit in the sessions, so resetting config.wechat alone would leave them
      // behind.
      for (auto& [_, session] : config.sessions) session.context_token.reset();
      break;
    case RemoteChannelKind::kFeishu:
      config.feishu = {.domain = config.feishu.domain};
      break;
    case RemoteChannelKind::kQq:
      config.qq = {};
      break;
  }
}

}  // namespace

RemoteManager::RemoteManager(Setup setup)
    : codex_(setup.codex),
      task_activity_(setup.task_activity),
      context_(std::move(setup.context)),
      platforms_(std::move(setup.platforms)),
      store_(codex_.files, codex_.product, std::move(setup.config_path), codex_.secrets),
      bridge_(codex_, store_, task_activity_, std::move(setup.app_version)),
      board_(codex_.clock, codex_.secrets, std::move(setup.changed)) {}

RemoteManager::~RemoteManager() {
  exit_.request_stop();
  // A turn that ends hands what waited behind it to the senders, which tell it that it did not
  // run; the tasks start no more once the exit is requested.
  const Deadline told = deadline_after(kTimeToTellOfExit);
  // Both waits share one deadline: if the tasks take 1.5 s, the senders have 0.5 s left, and if
  // the tasks overrun it, the senders get no wait.
  if (tasks_.wait_until(told)) senders_.wait_until(told);
  sending_.request_stop();
  tasks_.stop_and_wait();
  senders_.stop_and_wait();
}

Result<> RemoteManager::update_settings(const RemoteSettingsChange& change) {
  const std::scoped_lock lock(control_);
  CloudHubConfig before;
  CloudHubConfig after;
  TRY(store_.commit([&](PersistedRemoteConfig& config) {
    before = config.cloud_hub;
    auto applied = change.apply_to(config, codex_);
    after = config.cloud_hub;
    return applied;
  }));
  // The store does not report to the board, so a change that touches no run would otherwise go
  // unannounced.
  board_.notify();
  // A new address on an enabled hub needs no stop first, since begin_run ends the old run.
  if (after.enabled && (!before.enabled || after.hub_url != before.hub_url)) start_cloud_hub_opt();
  if (!after.enabled && before.enabled) stop_cloud_hub();
  return {};
}

void RemoteManager::auto_start_enabled_channels(bool no_proxy) {
  const std::scoped_lock lock(control_);
  const PersistedRemoteConfig config = store_.read(std::identity());
  for (const RemoteChannelKind kind : kRemoteChannels) {
    if (config.channel(kind).enabled && config.has_credentials(kind)) {
      run_line(line_of(kind), platform(kind), no_proxy);
    }
  }
  if (config.cloud_hub.enabled) start_cloud_hub_opt();
}

Result<> RemoteManager::start_channel_opt(RemoteChannelKind kind, bool no_proxy) {
  const std::scoped_lock lock(control_);
  return start_locked(kind, no_proxy);
}

Result<> RemoteManager::stop_channel(RemoteChannelKind kind) {
  const std::scoped_lock lock(control_);
  return stop_locked(kind);
}

Result<> RemoteManager::unbind_channel(RemoteChannelKind kind) {
  const std::scoped_lock lock(control_);
  // A failure to save the disabled flag is ignored, as the commit below reports its own. If that
  // one fails, the channel stays stopped and keeps its credentials.
  stop_locked(kind).ignore();
  // An open binding could otherwise finish after the unbind and store new credentials.
  board_.cancel_active_qr();
  TRY(store_.commit([&](PersistedRemoteConfig& config) -> Result<> {
    clear_credentials(config, kind);
    return {};
  }));
  platform(kind).forget_tokens();
  log(line_of(kind), LogDirection::kSys, "已解绑并清空通道凭证");
  return {};
}

Result<> RemoteManager::save_credentials(RemoteChannelKind kind,
                                         const ChannelCredentials& credentials, bool no_proxy) {
  const std::scoped_lock lock(control_);
  TRY(store_.commit([&](PersistedRemoteConfig& config) -> Result<> {
    credentials.store(config);
    config.channel(kind).enabled = true;
    return {};
  }));
  // Comes after the commit, so a failed save leaves the open binding usable. After a good save, a
  // late scan could replace what was just stored.
  board_.cancel_binding_of(line_of(kind));
  return start_with_new_credentials(kind, credentials.log_line, no_proxy);
}

// `stop` covers just the request for a code; after that the watching ends through `cancel` or the
// exit. If the request fails, the earlier binding is already gone and no new one is open.
Result<QrSessionDto> RemoteManager::start_qr_binding(RemoteChannelKind kind, bool no_proxy,
                                                     std::stop_token stop) {
  cancel_active_qr();
  QrBinding binding = TRY(platform(kind).begin_qr_binding(store_, network(no_proxy), stop));
  const std::stop_source cancel = board_.begin_binding(binding.session);
  log(line_of(kind), LogDirection::kSys, binding.log_line);
  spawn_stoppable(cancel, [=, this, poll = std::move(binding.poll)](std::stop_token cancelled) {
    // The board checks the token for status updates, but push_log takes none, so errors of a
    // cancelled binding are held back here.
    const QrReports reports{
        .update_qr_status = std::bind_front(&StatusBoard::update_qr_status, &board_, cancelled),
        .log_error = [&](std::string_view summary) {
          if (!cancelled.stop_requested()) log(line_of(kind), LogDirection::kErr, summary);
        }};
    finish_binding(kind, cancelled, poll(reports, cancelled), no_proxy);
  });
  return binding.session;
}

void RemoteManager::cancel_active_qr() {
  board_.cancel_active_qr();
}

// Expired and denied outcomes stay on the board for the page to show, and store nothing. For
// credentials, control_ is held from the token check to the start, so an unbind or a manual save
// falls wholly before or wholly after.
void RemoteManager::finish_binding(RemoteChannelKind kind, std::stop_token binding,
                                   const QrOutcome& outcome, bool no_proxy) {
  if (const auto* expired = std::get_if<QrExpired>(&outcome)) {
    return board_.update_qr_status(binding, QrStatus::kExpired, expired->message);
  }
  if (const auto* denied = std::get_if<QrDenied>(&outcome)) {
    return board_.deny_binding(binding, denied->message, denied->reason);
  }
  const std::scoped_lock lock(control_);
  const auto* credentials = std::get_if<ChannelCredentials>(&outcome);
  // The clear is tried first, so a binding that ended without credentials is removed as well. It
  // also stops this task's own token, so later errors go straight to log: the binding's reports
  // would now swallow them.
  if (!board_.clear_qr_if_matching(binding) || !credentials) return;
  // A login that lived only in memory would be gone after a restart, with nobody told.
  const auto saved = store_.commit([&](PersistedRemoteConfig& config) -> Result<> {
    credentials->store(config);
    config.channel(kind).enabled = true;
    return {};
  });
  if (!saved) {
    return log(line_of(kind), LogDirection::kErr,
               fmt::format("扫码绑定未能保存，通道未启用：{}", saved.error()));
  }
  board_.end_run(line_of(kind));
  start_with_new_credentials(kind, credentials->log_line, no_proxy).ignore();
}

Result<> RemoteManager::start_with_new_credentials(RemoteChannelKind kind,
                                                   const std::string& log_line, bool no_proxy) {
  platform(kind).forget_tokens();
  log(line_of(kind), LogDirection::kSys, log_line);
  return start_locked(kind, no_proxy);
}

Result<> RemoteManager::start_locked(RemoteChannelKind kind, bool no_proxy) {
  if (!store_.read([&](const auto& config) { return config.has_credentials(kind); })) {
    return fail("{}通道尚未绑定凭证，请先完成扫码或凭证配置", channel_label(kind));
  }
  const auto saved = store_.update([&](auto& config) { config.channel(kind).enabled = true; });
  // A failed save is logged but does not keep the channel from running now.
  if (!saved) log(line_of(kind), LogDirection::kErr, saved.error());
  run_line(line_of(kind), platform(kind), no_proxy);
  return {};
}

Result<> RemoteManager::stop_locked(RemoteChannelKind kind) {
  board_.end_run(line_of(kind));
  auto saved = store_.update([&](auto& config) { config.channel(kind).enabled = false; });
  log(line_of(kind), LogDirection::kSys, "已停止通道监听");
  return saved;
}

void RemoteManager::start_cloud_hub_opt() {
  // The caller's proxy choice does not reach the hub, which always runs with no_proxy set.
  run_line(Line::kHub, *platforms_.hub, /*no_proxy=*/true);
}

void RemoteManager::stop_cloud_hub() {
  board_.end_run(Line::kHub);
  log(Line::kHub, LogDirection::kSys, "已断开云端 Remote Hub 协同节点");
}

// The old run is asked to stop but not waited for, so two runs of one loop can overlap for a
// while. `loop` can be held by reference because platforms_ is declared before tasks_ and so
// outlives the tasks.
void RemoteManager::run_line(Line line, ChannelLoop& loop, bool no_proxy) {
  const std::stop_source stop = board_.begin_run(line);
  const auto run = std::make_shared<ChannelRun>(
      ChannelRun::Surroundings{store_, bridge_, board_, tasks_, senders_, exit_.get_token(),
                               sending_.get_token(), context_, codex_.secrets},
      line, network(no_proxy), stop.get_token());
  spawn_stoppable(stop, [run, &loop](std::stop_token stopped) { loop.run(*run, stopped); });
}

void RemoteManager::spawn_stoppable(std::stop_source own, TaskGroup::Task task) {
  tasks_.spawn([own, task = std::move(task)](std::stop_token exit) mutable {
    // Passes the exit on to `own`, so the task has one token to watch. If the exit was requested
    // already, this fires at once and the task starts with a stopped token.
    const std::stop_callback follow_exit(exit, [&] { own.request_stop(); });
    task(own.get_token());
  });
}

void RemoteManager::log(Line line, LogDirection direction, std::string_view summary) {
  board_.push_log(line, direction, "-", summary);
}

ChatPlatform& RemoteManager::platform(RemoteChannelKind kind) const {
  return *platforms_.chats[std::to_underlying(kind)];
}

NetworkSettings RemoteManager::network(bool no_proxy) const {
  return {.no_proxy = no_proxy, .ca_file = codex_.product.ca_file};
}

}  // namespace orvana
