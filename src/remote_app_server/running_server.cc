#include "remote_app_server/running_server.h"

namespace orvana {
namespace {

bool has_method(const Json& message) {
  return string_member(message, "method").has_value();
}

}  // namespace

Result<std::unique_ptr<RunningServer>> RunningServer::spawn_and_init_server(
    const CodexLaunch& launch, const std::string& app_version, std::stop_token stop,
    Duration timeout) {
  auto process = TRY(CodexProcess::spawn(launch, {"app-server"}, std::nullopt)
                         .context("拉起 codex app-server 失败: {}"));
  auto server = std::make_unique<RunningServer>(launch, std::move(process));
  const Json client = {{"name", "orvana"}, {"title", "Orvana"}, {"version", app_version}};
  const Json params = {{"clientInfo", client}};
  TRY(server->call_rpc("initialize", params, stop, timeout)
          .context("app-server initialize 握手失败: {}"));
  const Json initialized = {{"method", "initialized"}, {"params", Json::object()}};
  server->send_json(initialized, stop, deadline_after(timeout)).ignore();
  return server;
}

bool RunningServer::can_serve(const CodexLaunch& launch, Duration longest_idle) {
  const auto now = std::chrono::steady_clock::now();
  const bool has_exited = process_->child().wait({}, now).has_value();
  return !has_exited && launch == launch_ && now - last_used_ <= longest_idle;
}

Result<Json, RpcError> RunningServer::call_rpc(std::string_view method, Json params,
                                               std::stop_token stop, Duration timeout) {
  const Deadline deadline = deadline_after(timeout);
  notifications_.clear();
  const auto sent = send_request(method, std::move(params), stop, deadline);
  auto response = sent ? next_response(last_id_, stop, deadline) : std::unexpected(sent.error());
  if (!response) {
    return std::unexpected(RpcError{RpcError::Kind::kUnanswered,
                                    response.error() == WaitError::kClosed
                                        ? exit_message()
                                        : fmt::format("app-server 调用 {} 超时", method)});
  }
  if (const Json* error = find_member(*response, "error")) {
    return std::unexpected(
        RpcError{RpcError::Kind::kRefused,
                 string_member(*error, "message").value_or("app-server RPC 错误")});
  }
  return std::move((*response)["result"]);
}

WaitResult<> RunningServer::send_request(std::string_view method, Json params, std::stop_token stop,
                                         Deadline deadline) {
  last_used_ = std::chrono::steady_clock::now();
  return send_json({{"id", ++last_id_}, {"method", method}, {"params", std::move(params)}}, stop,
                   deadline);
}

WaitResult<Json> RunningServer::next_notification(std::stop_token stop, Deadline deadline) {
  while (notifications_.empty()) {
    Json message = TRY(next_message(stop, deadline));
    if (has_method(message)) return message;
  }
  Json notification = std::move(notifications_.front());
  notifications_.pop_front();
  return notification;
}

std::string RunningServer::exit_message() {
  const auto hint = process_->last_stderr_hint();
  return hint ? fmt::format("app-server 意外退出（{}）", *hint) : "app-server 意外退出";
}

WaitResult<> RunningServer::send_json(Json message, std::stop_token stop, Deadline deadline) {
  message["jsonrpc"] = "2.0";
  return process_->child().input().write(to_json_text(message) + '\n', stop, deadline);
}

WaitResult<Json> RunningServer::next_message(std::stop_token stop, Deadline deadline) {
  while (true) {
    Json message = TRY(process_->next_object(stop, deadline));
    const Json* id = find_member(message, "id");
    if (!id || !has_method(message)) return message;
    const bool read_only = launch_.sandbox_mode == RemoteSandboxMode::kReadOnly;
    const Json result = {{"decision", read_only ? "decline" : "accept"}};
    send_json({{"id", *id}, {"result", result}}, stop, deadline).ignore();
  }
}

WaitResult<Json> RunningServer::next_response(uint64_t id, std::stop_token stop,
                                              Deadline deadline) {
  while (true) {
    Json message = TRY(next_message(stop, deadline));
    if (has_method(message)) {
      notifications_.push_back(std::move(message));
    } else if (unsigned_member(message, "id") == id) {
      return message;
    }
  }
}

}  // namespace orvana
