#include "remote_app_server/turn_state.h"

#include "base/text.h"

namespace orvana {
namespace {

std::optional<std::string> turn_id_of(const Json& params) {
  return first_present_text(params, {"turnId", "turn.id"});
}

}  // namespace

ActiveTurnState::ActiveTurnState(std::string thread_id, std::optional<std::string> turn_id,
                                 ProgressSink progress, const SecretFilter& secrets)
    : thread_id_(std::move(thread_id)),
      turn_id_(std::move(turn_id)),
      progress_(std::move(progress)),
      secrets_(secrets) {}

void ActiveTurnState::apply(std::string_view method, const Json& params) {
  if (result_) return;
  track_work(method, params);
  if (is_about_another_turn(params)) return;

  if (method == "turn/started") {
    has_started_ = true;
    if (!turn_id_) turn_id_ = turn_id_of(params);
  } else if (method == "turn/completed") {
    if (const std::string_view rest = delta_text_.rest(); !rest.empty()) {
      progress_(BridgeProgressEvent::delta(std::string(rest)));
    }
    result_ = conclude(params);
  } else if (method == "error") {
    // A blank one would end the turn with no words at all.
    auto message = trimmed_or_none(extract_error_message(params));
    if (message && bool_member(params, "willRetry") != true) last_error_ = std::move(message);
  } else if (method == "item/agentMessage/delta") {
    // What no longer fits in the reply is not shown on the way either.
    if (const auto delta = first_present_text(params, {"delta", "text"})) {
      const std::string_view kept = delta_text_.append(*delta);
      if (!kept.empty()) progress_(BridgeProgressEvent::delta(std::string(kept)));
    }
  } else if (const Json* item = find_member(params, "item")) {
    apply_item(method, *item);
  }
}

bool ActiveTurnState::is_about_another_turn(const Json& params) const {
  const auto thread = string_member(params, "threadId");
  const auto turn = turn_id_of(params);
  return (thread && thread != thread_id_) || (turn && turn_id_ && turn != turn_id_);
}

void ActiveTurnState::track_work(std::string_view method, const Json& params) {
  std::optional<std::string> id;
  if (const Json* item = find_member(params, "item")) {
    if (item_kind(*item) == ItemKind::kCommand) id = string_member(*item, "id").value_or("");
  } else if (is_about_another_turn(params)) {
    id = turn_id_of(params);
  }
  if (!id) return;

  const std::pair work(string_member(params, "threadId").value_or(thread_id_), *id);
  if (method == "item/started" || method == "turn/started") running_work_.insert(work);
  if (method == "item/completed" || method == "turn/completed") running_work_.erase(work);
}

void ActiveTurnState::apply_item(std::string_view method, const Json& item) {
  if (method == "item/started") {
    if (auto line = describe_item_progress(item, secrets_)) {
      progress_(BridgeProgressEvent::status(std::move(*line)));
    }
  } else if (method == "item/completed") {
    for (const std::string& path : items_.add(item)) {
      progress_(BridgeProgressEvent::status(fmt::format("已更新文件：`{}`", path)));
    }
  }
}

Result<AppServerTurnOutput> ActiveTurnState::conclude(const Json& params) const {
  if (const auto error = trimmed_or_none(first_present_text(params, {"turn.error.message"}))) {
    return std::unexpected(*error);
  }
  if (first_present_text(params, {"turn.status"}) == "failed") {
    return std::unexpected(last_error_.value_or(std::string(kUnexplainedTurnFailure)));
  }
  const std::string agent_text = items_.text();
  const auto text = trimmed_or_none(agent_text.empty() ? delta_text_.finished() : agent_text);
  if (!text && last_error_) return std::unexpected(*last_error_);
  return AppServerTurnOutput{text.value_or("Codex 已完成执行。"), thread_id_,
                             items_.changed_files()};
}

}  // namespace orvana
