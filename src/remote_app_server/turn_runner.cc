#include "remote_app_server/turn_runner.h"

#include "base/crypto.h"
#include "codex_config/auth_file.h"
#include "codex_config/inspection.h"
#include "codex_config/layout.h"
#include "remote_app_server/exec_run.h"
#include "remote_app_server/warm_pool.h"

namespace orvana {
namespace {

// Stands for all that a child reads only once, when it starts. Fails for a home whose key the turn
// must not use.
Result<std::string> checked_pool_key(const CodexContext& context, const CodexTurnRequest& request) {
  const TurnRequest& turn = request.turn;
  const AuthFile auth(context.files.read(managed_path(turn.codex_home, kAuthFile)).ok(),
                      context.secrets);
  const auto key = auth.active_key();
  if (auth.mode() != kApiKeyAuthMode || !key) {
    return fail(
        "电脑端尚未激活中转 API 密钥（中转配置目录未进入 API Key "
        "模式），请先在电脑端启动器完成激活。");
  }
  TRY(request.check_credential(*key));

  const auto config = context.files.read(managed_path(turn.codex_home, kConfigFile));
  return fmt::format("{}:{}:{}:{}:{}", capability_revision(request.capabilities, context.clock()),
                     turn.model.value_or(""), turn.effort.value_or(""),
                     credential_scope(context.product.relay_url, *key),
                     sha256_hex(config.value_or("")));
}

}  // namespace

CodexTurnRunner::CodexTurnRunner(const CodexContext& context, std::string version,
                                 TurnTimeouts timeouts)
    : context_(context),
      app_server_pool_(std::make_unique<WarmAppServerPool>(
          std::move(version), timeouts, shutdown_.get_token(), context.secrets)) {}

CodexTurnRunner::~CodexTurnRunner() = default;

TurnResult CodexTurnRunner::execute_codex_turn(const CodexTurnRequest& request,
                                               const ProgressSink& progress, std::stop_token stop) {
  std::stop_source cancel;
  const auto pass_on = [&] { cancel.request_stop(); };
  const std::stop_callback on_stop(stop, pass_on);
  const std::stop_callback on_shutdown(shutdown_.get_token(), pass_on);
  if (cancel.stop_requested()) return stopped_turn(std::nullopt);

  const auto pool_key = checked_pool_key(context_, request);
  if (!pool_key) return std::unexpected(TurnFailure{pool_key.error()});

  auto output =
      app_server_pool_->execute_turn(request.turn, *pool_key, progress, cancel.get_token());
  if (output) return std::move(output).take();
  if (output.error().kind == AppServerError::Kind::kTurnFailed) {
    return std::unexpected(TurnFailure{output.error().message});
  }
  if (cancel.stop_requested()) return stopped_turn(std::nullopt);
  return run_exec_turn(request.turn, progress, context_.secrets, cancel.get_token());
}

bool CodexTurnRunner::is_warm() const {
  return app_server_pool_->is_warm();
}

void CodexTurnRunner::shut_down() {
  shutdown_.request_stop();
}

}  // namespace orvana
