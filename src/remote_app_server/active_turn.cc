#include "remote_app_server/active_turn.h"

#include "base/text.h"

namespace orvana {
namespace {

std::optional<std::string> turn_id_in(const Json& params) {
  if (auto id = string_member(params, "turnId")) return id;
  return string_member(member_or_null(params, "turn"), "id");
}

}  // namespace

void ActiveTurnState::apply(const Json& notification) {
  const auto method = string_member(notification, "method");
  const Json& params = member_or_null(notification, "params");
  if (outcome_) return;
  if (is_foreign(params)) {
    if (method == "turn/started" || method == "item/started") has_foreign_work_ = true;
  } else if (method == "turn/started") {
    has_started_ = true;
    if (!turn_id_) turn_id_ = turn_id_in(params);
  } else if (method == "error" && bool_member(params, "willRetry") != true) {
    if (auto message = extract_error_message(params)) last_error_ = std::move(message);
  } else if (method == "item/started") {
    start_item(member_or_null(params, "item"));
  } else if (method == "item/completed") {
    complete_item(member_or_null(params, "item"));
  } else if (method == "item/agentMessage/delta") {
    add_delta(params);
  } else if (method == "turn/completed") {
    outcome_ = conclude(member_or_null(params, "turn"));
  }
}

bool ActiveTurnState::is_foreign(const Json& params) const {
  const auto thread = string_member(params, "threadId");
  const auto turn = turn_id_in(params);
  return (thread && thread != thread_id_) || (turn && turn_id_ && turn != turn_id_);
}

void ActiveTurnState::start_item(const Json& item) {
  if (is_command_item(item)) running_commands_.insert(string_member(item, "id").value_or(""));
  if (auto line = describe_item_progress(item)) report(BridgeProgressEvent::status(*line));
}

void ActiveTurnState::complete_item(const Json& item) {
  if (is_command_item(item)) running_commands_.erase(string_member(item, "id").value_or(""));
  for (const std::string& path : items_.add(item)) {
    report(BridgeProgressEvent::status(fmt::format("已更新文件：`{}`", path)));
  }
}

void ActiveTurnState::add_delta(const Json& params) {
  const auto delta = string_member(params, find_member(params, "delta") ? "delta" : "text");
  if (!delta) return;
  delta_text_ += *delta;
  report(BridgeProgressEvent::delta(*delta));
}

Result<AppServerTurnOutput> ActiveTurnState::conclude(const Json& turn) const {
  if (auto error = text_member(member_or_null(turn, "error"), {"message"})) {
    return std::unexpected(*std::move(error));
  }
  std::string text = items_.agent_texts.empty() ? std::string(trim(delta_text_)) : items_.text();
  if (string_member(turn, "status") == "failed" || (text.empty() && last_error_)) {
    return std::unexpected(last_error_.value_or("Codex 执行失败"));
  }
  return AppServerTurnOutput{.text = text.empty() ? "Codex 已完成执行。" : std::move(text),
                             .thread_id = thread_id_,
                             .changed_files = items_.changed_files};
}

void ActiveTurnState::report(BridgeProgressEvent event) const {
  if (progress_) progress_(std::move(event));
}

}  // namespace orvana
