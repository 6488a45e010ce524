/*
 * Routes a request that has passed the gate to its chat command or to a plain model request, and
 * offers what the handlers share: status lines, the tool's path, network settings, and the choice
 * and judgement of a model.
 */
#include "remote_bridge/dispatch.h"

#include "base/text.h"

namespace orvana {

void Dispatch::report_status(std::string line) const {
  if (progress) progress(BridgeProgressEvent::status(std::move(line)));
}

std::optional<std::string> Dispatch::cli_path() const {
  return bridge.cli_cache.resolve_cached_cli_path(context.custom_codex_app_path);
}

NetworkSettings Dispatch::network() const {
  return {.no_proxy = context.direct_connection, .ca_file = codex().product.ca_file};
}

bool Dispatch::can_return_files() const {
  return session.message().origin == MessageOrigin::kWeChat;
}

Reply dispatch_authorized_turn(const Dispatch& dispatch,
                               const std::optional<ParsedSlashCommand>& command) {
  // Trust or the key may have changed during a wait, so a request that waited is checked again.
  // One that waits for nothing is answered without either check.
  if (waits_of(command) != Waits::kNothing) {
    TRY(dispatch.session.ensure_still_trusted());
    TRY(dispatch.context.ensure_current_credential(dispatch.codex()));
  }
  if (!command) return run_plain_request(dispatch, trim(dispatch.session.message().text));
  return chat_command(command->kind).answer(dispatch, command->argument);
}

Result<std::string> choose_model(const Dispatch& dispatch, std::string_view refusal) {
  const auto& own = dispatch.snapshot.record.model_override;
  const auto& model = own ? own : dispatch.context.preferred_model;
  const auto& available = dispatch.context.available_models;
  if (model) return selected_model(*model, available);
  // No model is picked on the user's behalf: the reply lists the available ones, or asks for a
  // refresh when the list is empty.
  if (available.empty()) return fail("{}\n暂无可用模型，请先在启动器刷新目录。", refusal);
  return fail("{}\n可用模型：{}\n请先在启动器选择或发送 /model <模型名>。", refusal,
              join(available, ", "));
}

Result<ResponsesRequestDecision> decide_request(const Dispatch& dispatch, const std::string& model,
                                                const RemoteReasoningEffort& effort) {
  auto decision = responses_request_decision(model, dispatch.context.capabilities, effort.text(),
                                             dispatch.codex().clock());
  TRY(decision.ensure_usable(model, effort.text()));
  return decision;
}

}  // namespace orvana
