#include "remote_app_server/exec_run.h"

#include "base/text.h"
#include "remote_app_server/codex_process.h"
#include "remote_app_server/items.h"

namespace orvana {
namespace {

struct ParsedCodexJsonl {
  CompletedItems items;
  std::optional<std::string> thread_id;
  std::optional<std::string> error;
  bool has_failed = false;
};

std::vector<std::string> exec_arguments(const CodexTurn& turn) {
  const std::string sandbox(enum_name(turn.launch.sandbox_mode));
  // The id came from a child's output, and must not become an option.
  const bool resumes = !is_blank(turn.thread_id) && !turn.thread_id.starts_with('-');
  std::vector<std::string> arguments = {"exec"};
  const auto add = [&](std::initializer_list<std::string> more) {
    arguments.insert(arguments.end(), more);
  };
  if (resumes) add({"resume"});
  add({"--json", "--skip-git-repo-check"});
  if (!resumes) add({"-C", turn.cwd.native(), "-s", sandbox});
  add({"-c", fmt::format("sandbox_mode=\"{}\"", sandbox)});
  if (turn.effort) add({"-c", "model_reasoning_effort=" + to_json_text(*turn.effort)});
  if (!is_blank(turn.model)) add({"-m", turn.model});
  if (resumes) add({turn.thread_id});
  add({"-"});
  return arguments;
}

// Gives a status line, if the event makes one.
std::optional<std::string> ingest_codex_jsonl_line(const Json& event, ParsedCodexJsonl& parsed) {
  const auto type = string_member(event, "type");
  if (type == "item.started") return describe_item_progress(member_or_null(event, "item"));
  if (type == "item.completed") {
    parsed.items.add(member_or_null(event, "item"));
  } else if (type == "thread.started") {
    if (auto id = text_member(event, {"thread_id"})) parsed.thread_id = std::move(id);
  } else if (type == "error" || type == "turn.failed") {
    if (auto message = extract_error_message(event)) parsed.error = std::move(message);
    if (type == "turn.failed") parsed.has_failed = true;
  }
  return std::nullopt;
}

Result<AppServerTurnOutput> conclude(const ParsedCodexJsonl& parsed, ExitStatus status,
                                     CodexProcess& process) {
  const std::string text = parsed.items.text();
  if (parsed.error && (parsed.has_failed || !status.is_success() || text.empty())) {
    return std::unexpected(*parsed.error);
  }
  if (!status.is_success()) {
    return fail("codex 返回非零状态（{}）", process.last_stderr_hint().value_or("进程异常退出"));
  }
  if (parsed.has_failed) return fail("Codex 执行失败");
  return AppServerTurnOutput{.text = text.empty() ? "Codex 已完成执行，但未返回文本内容。" : text,
                             .thread_id = parsed.thread_id,
                             .changed_files = parsed.items.changed_files};
}

}  // namespace

Result<AppServerTurnOutput> run_codex_exec(const CodexTurn& turn,
                                           const std::function<void()>& spawn_failed) {
  auto spawned = CodexProcess::spawn(turn.launch, exec_arguments(turn), turn.cwd);
  if (!spawned) spawn_failed();
  const auto process = TRY(std::move(spawned).context("拉起本机 codex 进程失败: {}"));

  TaskGroup writer;
  writer.spawn([&](std::stop_token stop) {
    process->child().input().write(turn.prompt, stop, kNoDeadline).ignore();
    process->child().input().close();
  });
  ParsedCodexJsonl parsed;
  while (const auto event = process->next_object(turn.cancelled, kNoDeadline)) {
    const auto line = ingest_codex_jsonl_line(*event, parsed);
    if (line && turn.progress) turn.progress(BridgeProgressEvent::status(*line));
  }
  auto status = process->child().wait(turn.cancelled, kNoDeadline);
  if (turn.cancelled.stop_requested()) return AppServerTurnOutput::interrupted(parsed.thread_id);
  return conclude(parsed, TRY(std::move(status).context("等待 codex 进程结束失败: {}")), *process);
}

}  // namespace orvana
