/*
 * Runs a turn on a long-lived `app-server` child and replaces that child only when it cannot serve
 * the request. A turn passes through three stages: a live child that matches, an open thread, and
 * a `turn/start` whose notifications feed an `ActiveTurnState` until it has a result. A failure in
 * the first two stages comes back as `kUnavailable` with the child gone, a later one as
 * `kTurnFailed`. `server_` may be emptied in the middle of a turn, so code that runs after
 * `run_turn` has to check it again.
 */
#include "remote_app_server/warm_pool.h"

#include <algorithm>

#include "base/record.h"
#include "base/text.h"
#include "manifest/app_context.h"

namespace orvana {
namespace {

// The id may sit inside a `thread` object or at the top level; the paths are tried in this order.
// A blank id counts as none.
std::optional<std::string> extract_thread_id(const Json& result) {
  return trimmed_or_none(first_present_text(result, {"thread.id", "threadId", "thread_id", "id"}));
}

Json with_place_and_model(const TurnRequest& request, Json params) {
  params["cwd"] = path_text(request.cwd);
  if (trimmed_or_none(request.model)) params["model"] = *request.model;
  return params;
}

// The sandbox and the approval policy are sent only when a thread is started or resumed;
// `turn_params` repeats just the directory and the model.
Json thread_params(const TurnRequest& request) {
  return with_place_and_model(
      request, {{"sandbox", enum_name(request.sandbox_mode)}, {"approvalPolicy", "never"}});
}

Json turn_params(const TurnRequest& request, const std::string& thread_id) {
  const Json input{{"type", "text"}, {"text", request.prompt}};
  Json params{{"threadId", thread_id}, {"input", Json::array({input})}};
  if (request.effort) params["effort"] = *request.effort;
  return with_place_and_model(request, std::move(params));
}

}  // namespace

WarmAppServerPool::WarmAppServerPool(std::string version, TurnTimeouts timeouts,
                                     std::stop_token shutdown, const SecretFilter& secrets)
    : version_(std::move(version)),
      timeouts_(timeouts),
      shutdown_(std::move(shutdown)),
      secrets_(secrets) {}

Result<AppServerTurnOutput, AppServerError> WarmAppServerPool::execute_turn(
    const TurnRequest& request, const std::string& pool_key, const ProgressSink& progress,
    std::stop_token stop) {
  // Both steps run in one lambda so that an error from either reaches the same cleanup below.
  const auto thread_id = [&]() -> Result<std::string> {
    TRY(ensure_server(request, pool_key, stop));
    return open_thread(request, stop);
  }();
  if (!thread_id) {
    // It may hold the thread, which no other process could then resume.
    kill_server();
    return std::unexpected(AppServerError{AppServerError::Kind::kUnavailable, thread_id.error()});
  }

  server_->start_listening();
  auto output = run_turn(request, *thread_id, progress, stop);
  // `run_turn` kills a child that it cannot bring to rest, and `server_` is then empty.
  if (server_) server_->stop_listening();
  if (output) return std::move(output).take();
  return std::unexpected(AppServerError{AppServerError::Kind::kTurnFailed, output.error()});
}

Result<> WarmAppServerPool::ensure_server(const TurnRequest& request, const std::string& pool_key,
                                          std::stop_token stop) {
  ReuseKey wanted{request.cli_path,          request.codex_home,   pool_key,
                  request.direct_connection, request.sandbox_mode, request.isolation};
  // An equal key is not enough: a child that has died, or that was last used longer than
  // `timeouts_.idle` ago, is replaced as well.
  if (server_ && server_->is_alive() && started_for_ == wanted &&
      Instant::clock::now() - server_->last_used() <= timeouts_.idle) {
    return {};
  }
  kill_server();
  TRY(spawn_and_init_server(request, stop));
  started_for_ = std::move(wanted);
  warm_ = true;
  return {};
}

Result<> WarmAppServerPool::spawn_and_init_server(const TurnRequest& request,
                                                  std::stop_token stop) {
  ProcessTree child = TRY(
      spawn_codex(request, {"app-server"}, std::nullopt).context("拉起 codex app-server 失败: {}"));
  server_.emplace(std::move(child), request.sandbox_mode);
  const Json client{{"name", "orvana"}, {"title", kProductName}, {"version", version_}};
  // A failed handshake leaves the new child in `server_` beside the key of the previous one. The
  // `kill_server` in `execute_turn` keeps the next turn from taking it for a ready child.
  TRY(server_->call_rpc("initialize", {{"clientInfo", client}}, timeouts_.initialize, stop)
          .context("app-server initialize 握手失败: {}"));
  server_->send_notification("initialized", Json::object());
  return {};
}

// `warm_` is cleared first, so that other threads are not told of a warm child while it is being
// torn down. Without a child this does nothing harmful, so callers need not check.
void WarmAppServerPool::kill_server() {
  warm_ = false;
  server_.reset();
}

Result<std::string> WarmAppServerPool::open_thread(const TurnRequest& request,
                                                   std::stop_token stop) {
  if (const auto earlier = trimmed_or_none(request.thread_id)) {
    Json params = thread_params(request);
    params["threadId"] = *earlier;
    const auto resumed =
        server_->call_rpc("thread/resume", std::move(params), timeouts_.thread, stop);
    // An answer without an id keeps the id that was asked for. A failed resume is not reported:
    // the turn goes on in a new thread, whose id the caller gets instead.
    if (resumed) return extract_thread_id(*resumed).value_or(*earlier);
  }
  return start_new_thread(request, stop);
}

Result<std::string> WarmAppServerPool::start_new_thread(const TurnRequest& request,
                                                        std::stop_token stop) {
  const Json started =
      TRY(server_->call_rpc("thread/start", thread_params(request), timeouts_.thread, stop)
              .context("{}"));
  if (auto id = extract_thread_id(started)) return std::move(*id);
  return fail("app-server thread/start 未返回 threadId");
}

Result<AppServerTurnOutput> WarmAppServerPool::run_turn(const TurnRequest& request,
                                                        const std::string& thread_id,
                                                        const ProgressSink& progress,
                                                        std::stop_token stop) {
  const auto accepted =
      server_->call_rpc("turn/start", turn_params(request, thread_id), timeouts_.turn_start, stop);
  if (!accepted) {
    // The turn may run all the same, and without its id it cannot be interrupted.
    if (!accepted.error().is_refusal) kill_server();
    // The stop is checked before the error, so a call that failed because of it counts as a
    // stopped turn.
    if (stop.stop_requested()) return stopped_turn(thread_id);
    return std::unexpected(accepted.error().message);
  }

  ActiveTurnState turn(thread_id, first_present_text(*accepted, {"turn.id"}), progress, secrets_);
  // Set once for the whole turn; notifications that keep arriving do not extend it.
  const Deadline deadline = deadline_after(timeouts_.turn);
  while (!turn.result()) {
    const auto next = server_->next_notification(stop, deadline);
    if (next) {
      turn.apply(next->method, next->params);
    } else if (next.error() == WaitError::kClosed) {
      return std::unexpected(server_->exit_message());
    } else {
      // Output that arrives during the interrupt is dropped: the caller hears of the stop or the
      // timeout even if the turn completed meanwhile.
      if (!interrupt(turn)) kill_server();
      if (next.error() == WaitError::kStopped) return stopped_turn(thread_id);
      return fail("Codex 执行超过 5 分钟已自动超时中止");
    }
  }
  return *turn.result();
}

bool WarmAppServerPool::interrupt(ActiveTurnState& turn) {
  // Codex announces a command only a moment after its start. Interrupted in between, it kills the
  // sandbox, whose mount points then stay in the workspace.
  if (!turn.has_running_work() && server_->runs_a_command()) return false;

  Deadline deadline = deadline_after(timeouts_.interrupt);
  // The request is sent at most once. Until the turn has started and has an id, the loop just goes
  // on applying notifications.
  for (bool has_asked = false; !turn.result();) {
    // Codex refuses to interrupt a turn that it has not announced yet.
    if (!has_asked && turn.has_started() && turn.turn_id()) {
      server_->send_request("turn/interrupt",
                            {{"threadId", turn.thread_id()}, {"turnId", *turn.turn_id()}});
      has_asked = true;
    }
    if (turn.has_running_work()) {
      // The minimum keeps later notifications from pushing the deadline back. If
      // `interrupt_command` were 2 s, the first pass would allow until second 2; a notification at
      // second 1 would propose second 3, and second 2 stands.
      deadline = std::min(deadline, deadline_after(timeouts_.interrupt_command));
    }
    // Waits on `shutdown_` because the turn's own stop may already be requested, which would end
    // the wait at once.
    const auto next = server_->next_notification(shutdown_, deadline);
    if (!next) return false;
    turn.apply(next->method, next->params);
  }
  // A command that the interrupt caught as it started is never announced, and may run on.
  return !turn.has_running_work() && !server_->runs_a_command();
}

}  // namespace orvana
