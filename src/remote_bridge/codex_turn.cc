/*
 * Runs a chat's message as a Codex turn in its workspace, or hands it to fast mode when no command
 * line tool is found. A Codex turn first waits for its place among all chats' turns; only then are
 * trust and the key checked again and the Codex home, the isolation and the directory settled.
 * Codex runs between a snapshot of the workspace and a comparison with it, and the changed files
 * become a preview link and attached images. The chat's record is updated last, so a turn that
 * fails or is stopped does not reach it.
 */
#include "base/text.h"
#include "codex_config/phone_home.h"
#include "os/directories.h"
#include "remote_artifact/changed_files.h"
#include "remote_artifact/file_kinds.h"
#include "remote_artifact/reply_artifacts.h"
#include "remote_bridge/dispatch.h"

namespace orvana {
namespace {

// Said in place of the reply of a turn that a change of its Codex home on the desktop has ended.
constexpr std::string_view kHomeChangesMessage = "电脑端正在切换 Codex 配置，本次任务已中止";

// The runner can be stopped in two ways: `cancelled` is for this turn, while the application's
// exit shuts the whole runner down through `on_exit`. That callback runs at once if the exit was
// already requested, and it is removed on return.
Result<AppServerTurnOutput> execute_codex_turn(const Dispatch& dispatch, const TurnRequest& turn,
                                               std::stop_token cancelled) {
  CodexTurnRunner& runner = dispatch.bridge.turn_runner;
  const CodexTurnRequest request{.turn = turn,
                                 .capabilities = dispatch.context.capabilities,
                                 .check_credential = [&](const std::string& key) {
                                   return dispatch.context.ensure_credential_scope(
                                       dispatch.codex().product, key);
                                 }};
  const ProgressSink progress =
      dispatch.progress ? dispatch.progress : [](const BridgeProgressEvent&) {};
  const std::stop_callback on_exit(dispatch.exit, [&] { runner.shut_down(); });
  auto output = runner.execute_codex_turn(request, progress, cancelled);
  // The cache trusts a found path for as long as its file exists, so an error that speaks against
  // the path has to drop it here, or the next turn would use it again.
  if (!output && output.error().forget_cli_path) dispatch.bridge.cli_cache.invalidate_cli_cache();
  return std::move(output).context("Codex 执行失败：{}");
}

// Writes its outcome into `reply` and returns a preview only if one was published. A failed pick
// or publication becomes a note, so the text of a finished turn is still delivered. No bundle, an
// exit or a missing key adds nothing to the reply.
std::optional<PublishedPreview> add_preview(const Dispatch& dispatch, const Path& home,
                                            const std::vector<WorkspaceFile>& changed_files,
                                            RemoteTurnResponse& reply) {
  const auto picked = pick_best_preview_bundle(dispatch.codex(), changed_files, dispatch.exit);
  if (!picked) {
    reply.text += fmt::format("\n\n（{}）", picked.error());
    return std::nullopt;
  }
  const auto& bundle = *picked;
  if (!bundle || dispatch.exit.stop_requested()) return std::nullopt;
  dispatch.report_status(fmt::format("正在发布手机预览链接（{}）…", bundle->entry));
  const auto key = find_relay_key(dispatch.codex(), home);
  if (!key) return std::nullopt;

  auto preview = publish_preview(dispatch, *bundle, *key);
  const bool has_files = dispatch.can_return_files();
  if (preview) {
    reply.preview_url = preview->url;
    reply.text += fmt::format(
        "\n\n🎮 手机直接打开体验：\n{}\n💡 直接回复修改意见即可原地更新该链接", preview->url);
    if (has_files) reply.text += fmt::format("（或发送 /get {} 获取源文件）", preview->entry);
    reply.text += describe_left_out(*bundle);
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

// The newest first, as many as one reply carries.
void attach_images(const std::vector<WorkspaceFile>& changed_files, RemoteTurnResponse& reply) {
  size_t left_out = 0;
  for (const WorkspaceFile& file : changed_files) {
    const Path& path = file.path();
    // An image whose name is not valid UTF-8 is passed over and not counted in `left_out`.
    if (!is_image_extension(path) || find_invalid_utf8(path.filename().native())) continue;
    // The entry file that add_preview may have attached counts too: with room for n files and that
    // one present, n - 1 images go out and the others are only counted.
    if (reply.attachments.size() == kMaxReplyAttachments) {
      ++left_out;
    } else {
      reply.attachments.push_back({path, path.filename(), /*is_image=*/true});
    }
  }
  if (left_out > 0) {
    reply.text += fmt::format(
        "\n\n（一次最多回传 {} 个文件，另有 {} 张图片未发送；可发送 /get <文件名> 获取。）",
        kMaxReplyAttachments, left_out);
  }
}

// bubblewrap as the system installs it: on the path, or else where the distribution puts it, for a
// desktop that started this program with little of a path.
Path bubblewrap(FileSystem& files) {
  const Path system_programs = "/usr/bin";
  std::vector<Path> directories = search_path();
  directories.push_back(system_programs);
  // The fixed directory comes last, so a `bwrap` found earlier on the path wins. When none is
  // found the fixed path is returned all the same, and phone_isolation's check has to judge it.
  return find_executable(files, "bwrap", directories).value_or(system_programs / "bwrap");
}

// Codex's sandbox keeps the commands that a phone has it run from writing, but not from reading,
// and its rules may let them reach the desktop session.
Result<MountNamespace> phone_isolation(const Dispatch& dispatch, const Path& phone_home,
                                       std::stop_token stop) {
  constexpr std::string_view kRefusal = "无法隔离个人登录信息，已拒绝在手机端运行 Codex：{}";
  const CodexContext& codex = dispatch.codex();
  const BridgeRuntimeContext& context = dispatch.context;
  PhonePlaces places = TRY(
      hidden_from_phone(codex, context.custom_codex_home, context.former_codex_homes, phone_home)
          .context(kRefusal));
  Concealment concealment = desktop_session();
  std::ranges::move(places.hidden, std::back_inserter(concealment.hidden));
  concealment.shown = std::move(places.shown);
  auto isolation = MountNamespace::plan(bubblewrap(codex.files), concealment);
  std::optional<MountNamespace>& checked = dispatch.bridge.checked_isolation;
  // A plan equal to the last one that passed is not checked again; a plan that differs in any way
  // is.
  if (checked == isolation) return isolation;
  // Cleared first, so that a check that fails or is stopped leaves nothing remembered and the next
  // turn checks anew.
  checked.reset();
  TRY(isolation.check(std::move(stop)).context(kRefusal));
  checked = isolation;
  return isolation;
}

// The caller fills in the prompt, model and settings of `turn`; its Codex home, isolation and
// directory are set here, after the wait. A turn that is stopped while it waits gets an ordinary
// reply, but one that the exit overtakes fails with `kNotRunAtExit`.
Reply run_in_workspace(const Dispatch& dispatch, TurnRequest turn) {
  const BridgeRuntimeContext& context = dispatch.context;
  CodexContext& codex = dispatch.bridge.codex;
  // From here on, so that a turn that waits for another chat's can be stopped too.
  std::optional<CancelHandles::Registration> registration;
  registration.emplace(dispatch.bridge.cancel_handles, dispatch.session.key(), dispatch.exit);
  std::optional<TurnQueue::Place> own_place;
  // A place taken before the request ran keeps its rank in the queue. Without one, the turn queues
  // up now, and `own_place` keeps the place alive until this function returns.
  const TurnQueue::Place& place = dispatch.codex_turn
                                      ? *dispatch.codex_turn
                                      : own_place.emplace(dispatch.bridge.codex_turn_lock, "");
  if (!place.wait(registration->cancelled())) {
    if (dispatch.exit.stop_requested()) return fail("{}", kNotRunAtExit);
    return RemoteTurnResponse::text_only(stopped_turn({}).text);
  }
  // Other chats' turns may have taken long, so what dispatch_authorized_turn checked before this
  // wait is checked once more.
  TRY(dispatch.session.ensure_still_trusted());
  TRY(context.ensure_current_credential(codex));
  turn.codex_home = TRY(
      prepare_remote_codex_home_with_capabilities(codex, context.custom_codex_home, turn.model,
                                                  context.available_models, context.capabilities));
  // Needs the home prepared just above, since the plan hides other places with regard to it.
  turn.isolation = TRY(phone_isolation(dispatch, turn.codex_home, registration->cancelled()));
  turn.cwd = dispatch.session.usable_directory(dispatch.snapshot);

  // Must come before Codex starts, or the turn's own changes would be part of the state they are
  // compared with.
  const WorkspaceSnapshot before = capture_workspace_snapshot(codex, turn.cwd);
  std::optional<PhoneTurns::Running> running;
  // Lets a change of the Codex home end this turn: the callback cancels it through the chat's
  // handle, just as a stop from the chat does.
  running.emplace(codex.phone_turns, turn.codex_home,
                  [&] { dispatch.bridge.cancel_handles.cancel(dispatch.session.key()); });
  auto ran = execute_codex_turn(dispatch, turn, registration->cancelled());
  // Read before the reset below destroys the object that knows it, and looked at before `ran` is
  // unwrapped, so that the user learns the real cause and not the error that the cancelling led
  // to.
  const bool home_changes = running->was_ended();
  // The desktop's writer waits for this, with its locks held.
  running.reset();
  if (home_changes) return RemoteTurnResponse::text_only(std::string(kHomeChangesMessage));
  const AppServerTurnOutput output = TRY(std::move(ran));
  // The turn is over, so the chat can no longer cancel it; add_preview looks only at
  // `dispatch.exit`.
  registration.reset();
  const auto changed_files = detect_changed_files(codex, before, output.changed_files);

  auto reply = RemoteTurnResponse::text_only(output.text);
  std::optional<PublishedPreview> preview;
  if (dispatch.snapshot.auto_publish_preview) {
    preview = add_preview(dispatch, turn.codex_home, changed_files, reply);
  }
  if (dispatch.can_return_files()) attach_images(changed_files, reply);
  dispatch.session.finish_turn(dispatch.snapshot, [&](RemoteSessionRecord& record) {
    // A turn that reports no thread leaves the chat on the thread it had.
    if (output.thread_id) record.thread_id = output.thread_id;
    remember_preview(record, preview);
  });
  return reply;
}

}  // namespace

// The model is chosen and judged before the tool is looked up, so both ways of answering start
// from a usable decision. Unknown support or an unknown effort is only reported, and the request
// still goes out.
Reply run_plain_request(const Dispatch& dispatch, std::string_view text) {
  const std::string model =
      TRY(choose_model(dispatch, "尚未选择模型；不会替你自动选择或切换账号。"));
  const auto decision = TRY(decide_request(dispatch, model, dispatch.snapshot.effort));
  if (decision.responses_support == SupportState::kUnknown) {
    dispatch.report_status(
        fmt::format("模型 `{}` 的 Responses 协议兼容性未知；未据此判定兼容。", model));
  }
  if (!decision.reasoning_effort) {
    dispatch.report_status("推理参数形式或档位未知，本次不发送可选推理参数。");
  }

  const auto cli_path = dispatch.cli_path();
  // Fast mode gets the bare text, without the mobile context prompt, and skips the check of
  // Codex's tools, which it does not use.
  if (!cli_path) return run_fast_mode_turn(dispatch, model, text);
  TRY(ensure_codex_tools_usable(model, dispatch.context.capabilities, dispatch.codex().clock()));
  return run_in_workspace(dispatch, {.cli_path = *cli_path,
                                     .prompt = build_mobile_context_prompt(text),
                                     .thread_id = dispatch.snapshot.record.thread_id,
                                     .model = model,
                                     .effort = decision.reasoning_effort,
                                     .sandbox_mode = dispatch.snapshot.sandbox_mode,
                                     .direct_connection = dispatch.context.direct_connection});
}

}  // namespace orvana
