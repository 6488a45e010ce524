#include "base/crypto.h"
#include "base/text.h"
#include "codex_config/inspection.h"
#include "codex_config/phone_home.h"
#include "remote_app_server/exec_run.h"
#include "remote_artifact/changed_files.h"
#include "remote_artifact/file_kinds.h"
#include "remote_artifact/reply_artifacts.h"
#include "remote_bridge/dispatch.h"

namespace orvana {
namespace {

// The key that Codex will use in that home. A login or a key of the user's own does not count.
Result<std::string> active_relay_key(const Dispatch& dispatch, const Path& home) {
  const auto key = read_auth_api_key(dispatch.codex().files, home);
  if (!key || key != find_relay_key(dispatch.codex(), home)) {
    return fail(
        "电脑端尚未激活中转 API 密钥（中转配置目录未进入 API Key 模式），"
        "请先在电脑端启动器完成激活。");
  }
  TRY(dispatch.context.ensure_credential_scope(dispatch.codex().product, key));
  return *key;
}

std::string pool_key(const Dispatch& dispatch, const CodexTurn& turn, const std::string& key) {
  const CodexContext& codex = dispatch.codex();
  return fmt::format(
      "{}:{}:{}:{}:{}", capability_revision_at(dispatch.context.capabilities, codex.clock()),
      turn.model, turn.effort.value_or(""), credential_scope(codex.product.relay_url, key),
      sha256_hex(codex.files.read(turn.launch.codex_home / "config.toml").value_or("")));
}

// On the warm child, or else once in a process of its own. One `/stop` ends either.
Result<AppServerTurnOutput> execute_codex_turn(const Dispatch& dispatch, CodexTurn turn) {
  BridgeState& bridge = dispatch.bridge;
  turn.launch.pool_key =
      pool_key(dispatch, turn, TRY(active_relay_key(dispatch, turn.launch.codex_home)));
  const CancelHandles::Registration registration(bridge.cancel_handles, dispatch.session.key(),
                                                 dispatch.exit);
  turn.cancelled = registration.cancelled();

  auto output = bridge.app_server_pool.execute_turn(turn);
  if (!output && output.error().kind == AppServerError::Kind::kUnavailable) {
    return run_codex_exec(turn, [&] { bridge.cli_cache.invalidate_cli_cache(); });
  }
  return std::move(output).context("{}");
}

std::optional<PublishedPreview> add_preview(const Dispatch& dispatch,
                                            const SessionSnapshot& session, const Path& home,
                                            const std::vector<WorkspaceFile>& changed_files,
                                            RemoteTurnResponse& reply) {
  const auto bundle = pick_best_preview_bundle(dispatch.codex(), changed_files);
  if (!bundle) return std::nullopt;
  dispatch.report_status(fmt::format("正在发布手机预览链接（{}）…", bundle->entry));
  const auto key = find_relay_key(dispatch.codex(), home);
  if (!key) return std::nullopt;

  auto preview = publish_preview(dispatch, session, *bundle, *key);
  const bool has_files = dispatch.can_return_files();
  if (preview) {
    reply.preview_url = preview->url;
    reply.text += fmt::format(
        "\n\n🎮 手机直接打开体验：\n{}\n💡 直接回复修改意见即可原地更新该链接", preview->url);
    if (has_files) reply.text += fmt::format("（或发送 /get {} 获取源文件）", preview->entry);
  } else if (has_files) {
    reply.attachments.push_back({bundle->entry_path, bundle->entry});
    reply.text += fmt::format(
        "\n\n（云端预览发布暂不可用：{}；已尝试直接回传文件，也可稍后发 /preview 重试）",
        preview.error());
  } else {
    reply.text +=
        fmt::format("\n\n（云端预览发布暂不可用：{}；可稍后发 /preview 重试）", preview.error());
  }
  return std::move(preview).ok();
}

void attach_images(const std::vector<WorkspaceFile>& changed_files, RemoteTurnResponse& reply) {
  for (const WorkspaceFile& file : changed_files) {
    const Path& path = file.path();
    if (is_image_extension(path) && !find_invalid_utf8(path.filename().native())) {
      reply.attachments.push_back({path, path.filename(), /*is_image=*/true});
    }
  }
}

Reply run_in_workspace(const Dispatch& dispatch, const SessionSnapshot& session, CodexTurn turn) {
  const BridgeRuntimeContext& context = dispatch.context;
  CodexContext& codex = dispatch.bridge.codex;
  const TurnQueue::Place place(dispatch.bridge.codex_turn_lock, "");
  if (!place.wait(dispatch.exit))
    return RemoteTurnResponse::text_only(AppServerTurnOutput::interrupted({}).text);
  TRY(context.ensure_current_credential(codex));
  turn.launch.codex_home = TRY(
      prepare_remote_codex_home_with_capabilities(codex, context.custom_codex_home, turn.model,
                                                  context.available_models, context.capabilities));
  turn.cwd = dispatch.session.usable_directory(session);

  const WorkspaceSnapshot before = capture_workspace_snapshot(codex, turn.cwd);
  const AppServerTurnOutput output =
      TRY(execute_codex_turn(dispatch, turn).context("Codex 执行失败：{}"));
  const auto changed_files = detect_changed_files(codex, before, output.changed_files);

  auto reply = RemoteTurnResponse::text_only(output.text);
  std::optional<PublishedPreview> preview;
  if (session.auto_publish_preview)
    preview = add_preview(dispatch, session, turn.launch.codex_home, changed_files, reply);
  if (dispatch.can_return_files()) attach_images(changed_files, reply);
  dispatch.session.finish_turn(session, [&](RemoteSessionRecord& record) {
    if (output.thread_id) record.thread_id = output.thread_id;
    remember_preview(record, preview);
  });
  return reply;
}

}  // namespace

Reply run_plain_request(const Dispatch& dispatch, std::string_view text) {
  const SessionSnapshot session = dispatch.session.open();
  const std::string model =
      TRY(choose_model(dispatch, session, "尚未选择模型；不会替你自动选择或切换账号。"));
  const auto decision = TRY(decide_request(dispatch, model, session.effort));
  if (decision.responses_support == SupportState::kUnknown) {
    dispatch.report_status(
        fmt::format("模型 `{}` 的 Responses 协议兼容性未知；未据此判定兼容。", model));
  }
  if (!decision.reasoning_effort)
    dispatch.report_status("推理参数形式或档位未知，本次不发送可选推理参数。");

  const auto cli_path = dispatch.cli_path();
  if (!cli_path) return run_fast_mode_turn(dispatch, session, model, text);
  TRY(ensure_codex_tools_usable(model, dispatch.context.capabilities, dispatch.codex().clock()));
  return run_in_workspace(dispatch, session,
                          {.launch = {.cli_path = *cli_path,
                                      .direct_connection = dispatch.context.direct_connection,
                                      .sandbox_mode = session.sandbox_mode},
                           .prompt = build_mobile_context_prompt(text),
                           .thread_id = session.record.thread_id.value_or(""),
                           .model = model,
                           .effort = decision.reasoning_effort,
                           .progress = dispatch.progress,
                           .exit = dispatch.exit});
}

}  // namespace orvana
