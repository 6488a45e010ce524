#include "remote_hub/runner.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "base/text.h"
#include "codex_config/homes.h"
#include "codex_config/inspection.h"
#include "net/json_exchange.h"
#include "remote_channel/heartbeat.h"
#include "remote_channel/reconnect.h"
#include "remote_hub/identity.h"
#include "remote_types/addresses.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

constexpr Duration kHelloTimeout = 10s;
constexpr Duration kPingInterval = 25s;
constexpr Duration kSilenceLimit = 65s;
constexpr Duration kPauseWithoutKey = 8s;
constexpr Duration kPauseAfterRefusal = 15s;
// What the application's exit leaves its tasks to send their results.
constexpr Duration kTimeForLastResults = 2s;
constexpr Duration kLastResultsPace = 100ms;

// The tasks that a connection brought and that have not ended. Only the loop writes what they
// queue, so on its way out it waits a moment for them.
class HubTasks {
 public:
  // It counts as running until the last copy of the result is gone.
  static std::shared_ptr<void> enter(const std::shared_ptr<HubTasks>& tasks) {
    const std::scoped_lock lock(tasks->mutex_);
    ++tasks->running_;
    return {nullptr, [tasks](void*) {
              const std::scoped_lock lock(tasks->mutex_);
              --tasks->running_;
              tasks->changed_.notify_all();
            }};
  }

  // False when the deadline came first.
  bool wait_until_idle(Deadline deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t running_ = 0;
};

// Progress and the result go back over the connection that brought the task, or nowhere.
struct HubResponder {
  ChannelHost& host;
  std::shared_ptr<WebSocket> socket;
  std::string task_id;
  std::string session_id;
  std::shared_ptr<void> running;

  void operator()(RemoteRequest& request, std::stop_token stop) const {
    const auto forward = [&](const BridgeProgressEvent& event) {
      const char* field = event.kind == BridgeProgressEvent::Kind::kStatus ? "status" : "delta";
      socket->send(json_message({{"type", "progress"}, {"task_id", task_id}, {field, event.text}}));
    };
    const RemoteTurnResponse reply = request.run(forward, stop);
    const Json preview_url = reply.preview_url ? Json(*reply.preview_url) : Json();
    socket->send(json_message({{"type", "result"},
                               {"task_id", task_id},
                               {"text", reply.text},
                               {"preview_url", preview_url}}));
    host.push_log(LogDirection::kOut, session_id, reply.text);
  }
};

struct HubLoop {
  const CodexContext& codex;
  const std::string& app_version;
  ChannelHost& host;
  std::stop_token stop;
  const std::shared_ptr<HubTasks> tasks = std::make_shared<HubTasks>();

  Result<AfterAttempt> connect(Backoff& backoff) {
    const CloudHubConfig hub =
        host.store().read([](const auto& config) { return config.cloud_hub; });
    if (!hub.enabled) return AfterAttempt::kEnd;
    const BridgeRuntimeContext context = TRY(host.runtime_context());
    const auto home = resolve_codex_home(codex, context.custom_codex_home);
    const auto key = home ? read_relay_snapshot_api_key(codex, *home) : std::nullopt;
    if (!key) return wait_for_key();
    const auto url = to_hub_ws_url(address_or_default(hub.hub_url, codex.product.hub_url));
    if (!url) {
      host.set_channel_state(ChannelRuntimeState::kError, url.error());
      return AfterAttempt::kEnd;
    }

    const auto socket = TRY(open_socket(*url));
    const std::string device = hub_device_name(hub);
    const bool has_cli =
        host.bridge().resolve_cached_cli_path(context.custom_codex_app_path).has_value();
    socket->send(json_message({{"type", "hello"},
                               {"api_key", *key},
                               {"device_name", device},
                               {"platform", "macos"},
                               {"cli_available", has_cli},
                               {"app_version", app_version}}));
    // It goes out alone and within its own limit. A hub that does not take it is tried again
    // without a word: this is no connection that was lost.
    if (!socket->flush(stop, deadline_after(kHelloTimeout))) {
      socket->abandon();
      return AfterAttempt::kBackOff;
    }
    auto refusal = read_messages(socket, device, backoff);
    if (stop.stop_requested()) send_last_results(*socket);
    socket->abandon();
    if (!refusal) {
      host.set_channel_state(ChannelRuntimeState::kReconnecting, "云端 Hub 连接断开，正在重连...");
      return AfterAttempt::kBackOff;
    }
    host.set_channel_state(ChannelRuntimeState::kError, refusal);
    host.push_log(LogDirection::kErr, "-", *refusal);
    backoff.wait_instead(kPauseAfterRefusal, stop).ignore();
    return AfterAttempt::kGoOn;
  }

  // What the tasks answer to the exit, such as the turn that it broke off, or the tasks that waited
  // behind it and never ran. Each result goes out as it comes, so that a task that is slow to end
  // holds back no other's.
  void send_last_results(WebSocket& socket) {
    const Deadline deadline = deadline_after(kTimeForLastResults);
    while (!tasks->wait_until_idle(std::min(deadline, deadline_after(kLastResultsPace)))) {
      if (!socket.flush({}, deadline) || time_until(deadline) == 0s) return;
    }
    socket.flush({}, deadline).ignore();
  }

  AfterAttempt wait_for_key() {
    host.set_channel_state(ChannelRuntimeState::kError,
                           fmt::format("请先在「密钥与中转线路」绑定 {}... 密钥后再接入云端 Hub",
                                       codex.product.key_prefix));
    sleep_for(kPauseWithoutKey, stop).ignore();
    return AfterAttempt::kGoOn;
  }

  Result<std::shared_ptr<WebSocket>> open_socket(const Url& url) {
    auto socket = WebSocket::connect(url, host.network(), stop, deadline_after(kHandshakeTimeout));
    if (!socket && socket.error().kind == HttpError::Kind::kTimeout) {
      return fail("连接云端 Hub 超时（15 秒），正在重连...");
    }
    return std::move(socket).context("连接云端 Hub 失败: {}");
  }

  // Until the connection is lost, or the hub refuses this runner, whose reason is then the result.
  std::optional<std::string> read_messages(const std::shared_ptr<WebSocket>& socket,
                                           const std::string& device, Backoff& backoff) {
    Heartbeat heartbeat(kPingInterval, kPingInterval, kSilenceLimit,
                        [] { return json_message({{"type", "ping"}}); });
    WaitResult<WebSocketMessage> received;
    while ((received = heartbeat.receive(*socket, stop))) {
      const Json message = read_json_message(*received);
      const auto type = string_member(message, "type");
      if (type == "error") return string_member(message, "error").value_or("云端 Hub 鉴权失败");
      if (type == "task") start_task(message, socket);
      if (type == "cancel") cancel_task(message);
      if (type == "hello_ack") {
        backoff.reset();
        host.set_channel_state(ChannelRuntimeState::kConnected);
        host.push_log(LogDirection::kSys, device,
                      "已接入云端 Remote Hub，电脑在线时优先承接本机项目任务");
      }
    }
    if (received.error() == WaitError::kTimedOut) {
      host.push_log(LogDirection::kErr, "-",
                    "云端 Hub 心跳超时（超过 65 秒无响应），主动重建连接...");
    } else if (socket->write_failed()) {
      host.push_log(LogDirection::kErr, "-", "云端 Hub 写入通道中断，准备重连...");
    }
    return std::nullopt;
  }

  void start_task(const Json& message, const std::shared_ptr<WebSocket>& socket) {
    const std::string task_id = string_member(message, "task_id").value_or("");
    const std::string session_id = string_member(message, "session_id").value_or("default");
    const std::string prompt = string_member(message, "prompt").value_or("");
    if (task_id.empty() || is_blank(prompt)) return;
    auto request = host.bridge().execute_hub_task(session_id, prompt, host.runtime_context());
    host.push_log(LogDirection::kIn, session_id, prompt);
    host.answer(std::move(request),
                HubResponder{host, socket, task_id, session_id, HubTasks::enter(tasks)});
  }

  void cancel_task(const Json& message) {
    if (const auto session_id = string_member(message, "session_id")) {
      host.bridge().cancel_running_task(hub_session_key(*session_id));
    }
  }
};

}  // namespace

void HubRunner::run(ChannelHost& host, std::stop_token stop) {
  HubLoop loop{codex_, app_version_, host, stop};
  keep_connected(host, stop, std::bind_front(&HubLoop::connect, &loop));
}

}  // namespace orvana
