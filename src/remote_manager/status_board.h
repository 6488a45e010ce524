#pragma once

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "base/guarded.h"
#include "base/secret_filter.h"
#include "remote_types/overview.h"

namespace orvana {

// A chat channel or the hub.
enum class Line { kWeChat, kFeishu, kQq, kHub };

constexpr Line line_of(RemoteChannelKind kind) {
  return static_cast<Line>(std::to_underlying(kind));
}

struct LineStatus {
  ChannelRuntimeState state = ChannelRuntimeState::kIdle;
  std::optional<std::string> last_error;
  std::optional<std::string> last_event_at;
};

// What is going on just now: each line's run, the one binding by code, and the log. A run or a
// binding is known by its stop token, and has no say once that is stopped. Any thread may call.
class StatusBoard {
 public:
  // `changed` is called after each change, with no lock held. Every text that the page is to see
  // passes `secrets` before it is cut.
  StatusBoard(Clock clock, const SecretFilter& secrets, std::function<void()> changed)
      : clock_(std::move(clock)), secrets_(secrets), changed_(std::move(changed)) {}

  // Each of these two stops the line's last run.
  std::stop_source begin_run(Line line);
  void end_run(Line line);
  void set_channel_state(Line line, std::stop_token run, ChannelRuntimeState state,
                         std::optional<std::string> error);
  // While a binding is open or denied, that is what its channel shows instead of its run's state.
  LineStatus status(Line line);

  // Each of these two cancels the last binding.
  std::stop_source begin_binding(QrSessionDto session);
  void cancel_active_qr();
  void cancel_binding_of(Line line);
  void update_qr_status(std::stop_token binding, QrStatus status, std::string_view message);
  void deny_binding(std::stop_token binding, std::string_view message, std::string_view reason);
  // False when the binding has been cancelled already.
  bool clear_qr_if_matching(std::stop_token binding);
  std::optional<QrSessionDto> active_qr();

  void push_log(Line line, LogDirection direction, std::string_view peer, std::string_view summary);
  // Newest first.
  std::vector<RemoteLogEntry> logs();

  void notify() const { changed_(); }

 private:
  struct ChannelRuntime {
    LineStatus status;
    std::stop_source stop{std::nostopstate};
  };
  struct ActiveQrRuntime {
    QrSessionDto session;
    std::optional<std::string> denial;
    std::stop_source cancel;
    // Until the user starts or stops its channel.
    bool hides_run = true;
  };
  struct State {
    std::array<ChannelRuntime, 4> runtimes;
    std::optional<ActiveQrRuntime> active_qr;
    std::deque<RemoteLogEntry> logs;

    ChannelRuntime& runtime(Line line) { return runtimes[std::to_underlying(line)]; }
    bool is_binding(Line line) const {
      return active_qr && line_of(active_qr->session.channel) == line;
    }
    void stop_run(Line line);
    void drop_binding();
  };

  // Reports the change unless `change` answers false.
  bool modify(const std::function<bool(State&)>& change);
  std::string now() const { return format_time_of_day(clock_()); }

  std::string cut(std::string_view text, size_t length) const;
  std::optional<std::string> cut_error(const std::optional<std::string>& error) const;

  const Clock clock_;
  const SecretFilter& secrets_;
  const std::function<void()> changed_;
  Guarded<State> state_{"remote status poisoned"};
};

}  // namespace orvana
