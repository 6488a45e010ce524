#include "remote_app_server/pool.h"

#include "base/text.h"
#include "remote_app_server/active_turn.h"
#include "remote_app_server/running_server.h"

namespace orvana {
namespace {

Json common_params(const CodexTurn& turn) {
  Json params = {{"cwd", path_text(turn.cwd)}};
  if (!is_blank(turn.model)) params["model"] = turn.model;
  return params;
}

Json thread_params(const CodexTurn& turn) {
  Json params = common_params(turn);
  params["sandbox"] = enum_name(turn.launch.sandbox_mode);
  params["approvalPolicy"] = "never";
  return params;
}

Json turn_params(const CodexTurn& turn, const std::string& thread_id) {
  Json params = common_params(turn);
  params["threadId"] = thread_id;
  params["input"] = Json::array({{{"type", "text"}, {"text", turn.prompt}}});
  if (turn.effort) params["effort"] = *turn.effort;
  return params;
}

std::optional<std::string> extract_thread_id(const Json& result) {
  const Json& thread = member_or_null(result, "thread");
  if (find_member(thread, "id")) return text_member(thread, {"id"});
  return text_member(result, {"threadId", "thread_id", "id"});
}

}  // namespace

WarmAppServerPool::WarmAppServerPool(std::string app_version, TurnTimeouts timeouts)
    : app_version_(std::move(app_version)), timeouts_(timeouts) {}

WarmAppServerPool::~WarmAppServerPool() = default;

Result<AppServerTurnOutput, AppServerError> WarmAppServerPool::execute_turn(const CodexTurn& turn) {
  auto thread_id = prepare_thread(turn);
  // A child that is left alive would hold the thread against whoever takes it over.
  if (!thread_id) drop_server();
  if (turn.cancelled.stop_requested()) return AppServerTurnOutput::interrupted(std::nullopt);
  if (!thread_id) {
    return std::unexpected(AppServerError{AppServerError::Kind::kUnavailable, thread_id.error()});
  }
  auto output = run_turn(turn, *thread_id);
  if (output) return *std::move(output);
  return std::unexpected(AppServerError{AppServerError::Kind::kTurnFailed, output.error()});
}

Result<std::string> WarmAppServerPool::prepare_thread(const CodexTurn& turn) {
  if (!server_ || !server_->can_serve(turn.launch, timeouts_.idle)) {
    drop_server();
    server_ = TRY(RunningServer::spawn_and_init_server(turn.launch, app_version_, turn.cancelled,
                                                       timeouts_.initialize));
    warm_ = true;
  }
  const auto call = [&](std::string_view method, Json params) {
    return server_->call_rpc(method, std::move(params), turn.cancelled, timeouts_.thread);
  };
  if (const auto previous = trimmed_or_none(turn.thread_id)) {
    Json params = thread_params(turn);
    params["threadId"] = *previous;
    const auto resumed = call("thread/resume", std::move(params));
    if (resumed) return extract_thread_id(*resumed).value_or(*previous);
  }
  const Json started = TRY(call("thread/start", thread_params(turn)).context("{}"));
  if (auto id = extract_thread_id(started)) return *std::move(id);
  return fail("app-server thread/start 未返回 threadId");
}

Result<AppServerTurnOutput> WarmAppServerPool::run_turn(const CodexTurn& turn,
                                                        const std::string& thread_id) {
  const auto started = server_->call_rpc("turn/start", turn_params(turn, thread_id), turn.cancelled,
                                         timeouts_.turn_start);
  if (!started) {
    // Without the turn's id there is no other way to keep it from running.
    if (started.error().kind != RpcError::Kind::kRefused) drop_server();
    if (turn.cancelled.stop_requested()) return AppServerTurnOutput::interrupted(thread_id);
    return std::unexpected(started.error().message);
  }

  ActiveTurnState state(thread_id, string_member(member_or_null(*started, "turn"), "id"),
                        turn.progress);
  const auto followed = follow(state, turn.cancelled, deadline_after(timeouts_.turn));
  if (followed) return *state.outcome();
  if (followed.error() == WaitError::kClosed) {
    std::string message = server_->exit_message();
    drop_server();
    return std::unexpected(std::move(message));
  }
  if (!interrupt(state, thread_id, turn.exit)) drop_server();
  if (followed.error() == WaitError::kTimedOut) return fail("Codex 执行超过 5 分钟已自动超时中止");
  return AppServerTurnOutput::interrupted(thread_id);
}

WaitResult<> WarmAppServerPool::follow(ActiveTurnState& state, std::stop_token stop,
                                       Deadline deadline) {
  while (!state.outcome()) state.apply(TRY(server_->next_notification(stop, deadline)));
  return {};
}

WaitResult<> WarmAppServerPool::interrupt(ActiveTurnState& state, const std::string& thread_id,
                                          std::stop_token exit) {
  const Deadline deadline = deadline_after(timeouts_.interrupt);
  bool is_sent = false;
  while (true) {
    if (!is_sent && state.has_started() && !state.outcome()) {
      const Json params = {{"threadId", thread_id}, {"turnId", state.turn_id().value_or("")}};
      TRY(server_->send_request("turn/interrupt", params, exit, deadline));
      is_sent = true;
    }
    // Not a moment is given to a command: it would go on changing files.
    if (state.has_detached_work()) return std::unexpected(WaitError::kTimedOut);
    if (state.outcome()) return {};
    state.apply(TRY(server_->next_notification(exit, deadline)));
  }
}

void WarmAppServerPool::drop_server() {
  warm_ = false;
  server_.reset();
}

}  // namespace orvana
