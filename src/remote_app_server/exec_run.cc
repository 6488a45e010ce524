#include "remote_app_server/exec_run.h"

#include "base/record.h"
#include "base/task_group.h"
#include "base/text.h"
#include "remote_app_server/codex_process.h"
#include "remote_app_server/exec_events.h"

namespace orvana {
namespace {

// The model's name comes from the relay and the thread's id from Codex: neither may pass for an
// option.
std::vector<std::string> exec_arguments(const TurnRequest& request) {
  const std::string sandbox(enum_name(request.sandbox_mode));
  const bool resumes = trimmed_or_none(request.thread_id).has_value();
  std::vector<std::string> arguments{"exec"};
  const auto add = [&](auto... more) { (arguments.emplace_back(more), ...); };

  if (resumes) add("resume");
  add("--json", "--skip-git-repo-check");
  if (!resumes) add("-C", path_text(request.cwd), "-s", sandbox);
  add("-c", "sandbox_mode=" + to_json_text(sandbox));
  if (request.effort) add("-c", "model_reasoning_effort=" + to_json_text(*request.effort));
  if (trimmed_or_none(request.model)) {
    request.model->starts_with('-') ? add("--model=" + *request.model) : add("-m", *request.model);
  }
  if (resumes) {
    if (request.thread_id->starts_with('-')) add("--");
    add(*request.thread_id);
  }
  add("-");
  return arguments;
}

Result<AppServerTurnOutput> conclude(const ParsedCodexJsonl& run, ExitStatus status,
                                     CodexProcess& process) {
  using enum ParsedCodexJsonl::Ending;
  const std::string text = run.items.text();
  const bool has_failed = run.ending == kFailed || !status.is_success();
  // Codex also reports the errors that it then gets over.
  const bool has_finished = run.ending == kCompleted || !text.empty();
  if (run.error && (has_failed || !has_finished)) return std::unexpected(*run.error);
  if (!status.is_success()) {
    return fail("codex 返回非零状态（{}）", process.last_stderr_hint().value_or("进程异常退出"));
  }
  if (has_failed) return fail("{}", kUnexplainedTurnFailure);
  return AppServerTurnOutput{text.empty() ? "Codex 已完成执行，但未返回文本内容。" : text,
                             run.thread_id, run.items.changed_files()};
}

Result<AppServerTurnOutput> follow(CodexProcess& process, std::string_view prompt,
                                   const ProgressSink& progress, const SecretFilter& secrets,
                                   std::stop_token stop) {
  ChildProcess& child = process.child();
  TaskGroup attendant(stop);
  attendant.spawn([&](std::stop_token end) {
    child.input().write(prompt, end, kNoDeadline).ignore();
    child.input().close();
    // A process that it left behind would hold the output open.
    if (child.wait(end, kNoDeadline)) process.tree().kill();
  });

  ParsedCodexJsonl run;
  while (const auto event = process.read_message(stop))
    run.ingest_codex_jsonl_line(*event, progress, secrets);
  auto status = child.wait(stop, kNoDeadline);
  if (stop.stop_requested()) return stopped_turn(run.thread_id);
  return conclude(run, TRY(std::move(status).context("等待 codex 进程结束失败: {}")), process);
}

}  // namespace

TurnResult run_exec_turn(const TurnRequest& request, const ProgressSink& progress,
                         const SecretFilter& secrets, std::stop_token stop) {
  auto child = spawn_codex(request, exec_arguments(request), request.cwd)
                   .context("拉起本机 codex 进程失败: {}");
  if (!child) return std::unexpected(TurnFailure{child.error(), /*forget_cli_path=*/true});

  CodexProcess process(std::move(child).take());
  auto output = follow(process, request.prompt, progress, secrets, stop);
  if (!output) return std::unexpected(TurnFailure{output.error()});
  return std::move(output).take();
}

}  // namespace orvana
