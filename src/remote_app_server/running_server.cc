#include "remote_app_server/running_server.h"

#include "base/record.h"
#include "base/secret_filter.h"
#include "base/text.h"
#include "remote_app_server/items.h"

namespace orvana {
namespace {

constexpr size_t kHintCharacters = 160;

Result<Json, RpcError> outcome_of(Json response) {
  if (!response.contains("error")) return std::move(response["result"]);
  const auto message = first_present_text(response, {"error.message"});
  return std::unexpected(RpcError{message.value_or("app-server RPC 错误"), true});
}

// A queue hands out what it holds even after the deadline, which a flood would thus outlast.
template <typename T>
WaitResult<T> pop_before(Queue<T>& queue, std::stop_token stop, Deadline deadline) {
  if (time_until(deadline) == Duration::zero()) return std::unexpected(WaitError::kTimedOut);
  return queue.pop(stop, deadline);
}

}  // namespace

RunningServer::RunningServer(ProcessTree child, RemoteSandboxMode sandbox_mode)
    : process_(std::move(child)),
      decision_(sandbox_mode == RemoteSandboxMode::kReadOnly ? "decline" : "accept") {
  tasks_.spawn([this](std::stop_token stop) { write_messages(stop); });
  tasks_.spawn([this](std::stop_token stop) { read_messages(stop); });
}

Result<Json, RpcError> RunningServer::call_rpc(std::string_view method, Json params,
                                               Duration timeout, std::stop_token stop) {
  if (stop.stop_requested()) return std::unexpected(RpcError{error_text(WaitError::kStopped)});
  const uint64_t id = send_request(method, std::move(params));
  const Deadline deadline = deadline_after(timeout);
  while (true) {
    auto response = pop_before(responses_, stop, deadline);
    if (response) {
      if (response->id == id) return std::move(response->outcome);
    } else if (response.error() == WaitError::kTimedOut) {
      return std::unexpected(RpcError{fmt::format("app-server 调用 {} 超时", method)});
    } else {
      const bool has_gone = response.error() == WaitError::kClosed;
      return std::unexpected(RpcError{has_gone ? exit_message_ : error_text(response.error())});
    }
  }
}

uint64_t RunningServer::send_request(std::string_view method, Json params) {
  const uint64_t id = next_id_++;
  send_json({{"id", id}, {"method", method}, {"params", std::move(params)}}, id);
  last_used_ = Instant::clock::now();
  return id;
}

void RunningServer::send_notification(std::string_view method, Json params) {
  send_json({{"method", method}, {"params", std::move(params)}});
}

void RunningServer::start_listening() {
  while (notifications_.pop({}, Deadline())) continue;
  is_listening_ = true;
}

WaitResult<RunningServer::Notification> RunningServer::next_notification(std::stop_token stop,
                                                                         Deadline deadline) {
  return pop_before(notifications_, stop, deadline);
}

void RunningServer::send_json(Json message, std::optional<uint64_t> request_id) {
  message["jsonrpc"] = "2.0";
  outgoing_.push({to_json_text(message) + '\n', request_id});
}

void RunningServer::write_messages(std::stop_token stop) {
  while (const auto message = outgoing_.pop(stop, kNoDeadline)) {
    const auto written = process_.child().input().write(message->line, stop, kNoDeadline);
    if (written || !message->request_id) continue;
    const RpcError error{
        fmt::format("写入 app-server stdin 失败: {}", error_text(written.error()))};
    responses_.push({*message->request_id, std::unexpected(error)});
  }
}

void RunningServer::read_messages(std::stop_token stop) {
  while (auto message = process_.read_message(stop)) dispatch_server_message(std::move(*message));
  if (stop.stop_requested()) return;

  alive_ = false;
  exit_message_ = "app-server 意外退出";
  if (const auto hint = process_.last_stderr_hint()) {
    exit_message_ += fmt::format("（{}）", cut_between_tokens(*hint, kHintCharacters));
  }
  // Nobody would hear of what is left of it, or could stop it.
  process_.tree().kill();
  responses_.close();
  notifications_.close();
}

void RunningServer::dispatch_server_message(Json message) {
  auto method = string_member(message, "method");
  if (!method) {
    const auto id = unsigned_member(message, "id");
    if (id) responses_.push({*id, outcome_of(std::move(message))});
  } else if (const Json* id = find_member(message, "id")) {
    send_json({{"id", *id}, {"result", {{"decision", decision_}}}});
  } else if (is_listening_) {
    notifications_.push({std::move(*method), std::move(message["params"])});
  }
}

}  // namespace orvana
