/*
 * Keeps the live state of the lines, the one open binding and the log under a single lock. Changes
 * pass through modify, which calls `changed_` after unlocking if something changed. Runs and
 * bindings get a stop source when they begin, and their later reports are checked against its
 * token under that same lock. Starting or cancelling stops the old token there too, so a late
 * report cannot overwrite newer state.
 */
#include "remote_manager/status_board.h"

#include "base/text.h"
#include "remote_types/secret_masks.h"

namespace orvana {
namespace {

constexpr size_t kLogLines = 60;
constexpr size_t kMessageSummaryLength = 60;
// An error can quote whatever a platform sent.
constexpr size_t kTextLength = 500;

std::string_view log_name(Line line) {
  // Works because Line gives the chat channels the same numbers as RemoteChannelKind; kHub has no
  // counterpart there and is handled first.
  return line == Line::kHub ? "cloud-hub" : enum_name(static_cast<RemoteChannelKind>(line));
}

}  // namespace

std::string StatusBoard::cut(std::string_view text, size_t length) const {
  return masked_prefix(secrets_, text, length);
}

std::optional<std::string> StatusBoard::cut_error(const std::optional<std::string>& error) const {
  return error ? std::optional(cut(*error, kTextLength)) : std::nullopt;
}

std::stop_source StatusBoard::begin_run(Line line) {
  std::stop_source stop;
  modify([&](State& state) {
    state.stop_run(line);
    // The stored source and the returned one share a stop state, so stopping the line later
    // reaches the holder of the returned one.
    state.runtime(line) = {{ChannelRuntimeState::kConnecting, std::nullopt, now()}, stop};
    return true;
  });
  return stop;
}

void StatusBoard::end_run(Line line) {
  modify([&](State& state) {
    state.stop_run(line);
    return true;
  });
}

void StatusBoard::set_channel_state(Line line, std::stop_token run, ChannelRuntimeState new_state,
                                    std::optional<std::string> error) {
  modify([&](State& state) {
    if (run.stop_requested()) return false;
    state.runtime(line).status = {new_state, cut_error(error), now()};
    return true;
  });
}

LineStatus StatusBoard::status(Line line) {
  const auto state = state_.must_lock();
  LineStatus status = state->runtime(line).status;
  const auto& binding = state->active_qr;
  // With a code waiting, a connected channel shows kWaitingQr; once the code expires, or the user
  // starts or stops the channel, the run's own state shows again.
  if (state->is_binding(line) && binding->hides_run &&
      binding->session.status != QrStatus::kExpired) {
    status.state = binding->denial ? ChannelRuntimeState::kError : ChannelRuntimeState::kWaitingQr;
    status.last_error = binding->denial;
  }
  return status;
}

std::stop_source StatusBoard::begin_binding(QrSessionDto session) {
  std::stop_source cancel;
  modify([&](State& state) {
    state.drop_binding();
    state.runtime(line_of(session.channel)).status.last_event_at = now();
    state.active_qr = {.session = std::move(session), .cancel = cancel};
    return true;
  });
  return cancel;
}

void StatusBoard::cancel_active_qr() {
  modify([](State& state) {
    state.drop_binding();
    return true;
  });
}

void StatusBoard::cancel_binding_of(Line line) {
  modify([&](State& state) {
    if (!state.is_binding(line)) return false;
    state.drop_binding();
    return true;
  });
}

void StatusBoard::update_qr_status(std::stop_token binding, QrStatus status,
                                   std::string_view message) {
  modify([&](State& state) {
    // A token not yet stopped also proves that active_qr is set and is this binding, since
    // drop_binding stops the token before it resets the field. The dereference below relies on
    // that.
    if (binding.stop_requested()) return false;
    state.active_qr->session.status = status;
    state.active_qr->session.message = cut(message, kTextLength);
    return true;
  });
}

void StatusBoard::deny_binding(std::stop_token binding, std::string_view message,
                               std::string_view reason) {
  modify([&](State& state) {
    if (!binding.stop_requested()) state.active_qr->denial = cut(reason, kTextLength);
    // Answers false to leave the notice to update_qr_status, so a denial normally announces itself
    // once. If the binding is cancelled between the two steps, the second does nothing.
    return false;
  });
  update_qr_status(binding, QrStatus::kError, message);
}

bool StatusBoard::clear_qr_if_matching(std::stop_token binding) {
  return modify([&](State& state) {
    if (binding.stop_requested()) return false;
    // Stops the caller's own token as well, so a second call with it returns false.
    state.drop_binding();
    return true;
  });
}

std::optional<QrSessionDto> StatusBoard::active_qr() {
  const auto state = state_.must_lock();
  if (!state->active_qr) return std::nullopt;
  return state->active_qr->session;
}

void StatusBoard::push_log(Line line, LogDirection direction, std::string_view peer,
                           std::string_view summary) {
  const bool is_message = direction == LogDirection::kIn || direction == LogDirection::kOut;
  modify([&](State& state) {
    // The oldest entry leaves from the back before the new one enters at the front, so the log
    // holds at most 60.
    if (state.logs.size() == kLogLines) state.logs.pop_back();
    // Chat messages are cut to 60 and other entries to 500, which leaves room for an error's
    // details.
    state.logs.push_front({now(), std::string(log_name(line)), direction, cut(peer, kTextLength),
                           cut(summary, is_message ? kMessageSummaryLength : kTextLength)});
    return true;
  });
}

std::vector<RemoteLogEntry> StatusBoard::logs() {
  const auto state = state_.must_lock();
  return {state->logs.begin(), state->logs.end()};
}

void StatusBoard::State::stop_run(Line line) {
  // Stop callbacks run right here, with the board's lock held, so one that called the board would
  // block on its own thread. For a line that has never run, the source has no stop state and this
  // does nothing.
  runtime(line).stop.request_stop();
  // Back to idle with no error, but the time of the last event is kept.
  runtime(line).status = {.last_event_at = runtime(line).status.last_event_at};
  if (is_binding(line)) active_qr->hides_run = false;
}

void StatusBoard::State::drop_binding() {
  if (active_qr) active_qr->cancel.request_stop();
  active_qr.reset();
}

bool StatusBoard::modify(const std::function<bool(State&)>& change) {
  // The lock is a temporary that is gone at the end of this statement, so `changed_` may call back
  // into the board.
  const bool has_changed = change(*state_.must_lock());
  if (has_changed) changed_();
  return has_changed;
}

}  // namespace orvana
