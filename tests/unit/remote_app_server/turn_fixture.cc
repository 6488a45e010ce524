/*
 * Gives each test its own home and work directory and runs turns on them. A turn's outcome becomes
 * one string, and its thread id goes back into the request, so that one `say` after another
 * continues the same chat. What was started is learned from the scripted CLI's log, and what still
 * runs from `/proc`.
 */
#include "remote_app_server/turn_fixture.h"

#include "base/text.h"
#include "codex_config/auth_file.h"

namespace orvana {

TurnFixture::TurnFixture() {
  environment.set("HOME", user.path());
  user.write("home/auth.json", AuthFile::text_for_key("sk-scripted"));
  must(files.create_directories(user / "work"));
  request.turn = {.cli_path = kScriptedCodex, .codex_home = user / "home", .cwd = user / "work"};
  request.check_credential = [](const std::string&) { return Result<>(); };
  restart();
}

void TurnFixture::TearDown() {
  // A warm child lives as long as its runner, so the runner has to go before the wait for its
  // processes.
  runner.reset();
  EXPECT_TRUE(all_processes_end());
}

void TurnFixture::restart() {
  runner.emplace(context, "1.2.3", timeouts);
}

std::string TurnFixture::say(std::string prompt) {
  // A stop once requested cannot be taken back, so each turn starts with a new source.
  stop = {};
  return run_turn(std::move(prompt));
}

std::string TurnFixture::say_and_stop(std::string prompt, std::function<bool()> condition) {
  stop = {};
  // Runs beside the turn and is joined only after it has returned. If the condition never holds,
  // the test fails but the stop is still requested, so a stalled turn ends.
  const std::jthread watcher([&] {
    EXPECT_TRUE(eventually(condition));
    stop.request_stop();
  });
  return run_turn(std::move(prompt));
}

std::string TurnFixture::run_turn(std::string prompt) {
  request.turn.prompt = std::move(prompt);
  progress.clear();
  const auto record = [&](const BridgeProgressEvent& event) {
    const bool is_status = event.kind == BridgeProgressEvent::Kind::kStatus;
    // Brackets set a status apart from reply text, as in `[正在写入文件：…]`.
    progress.push_back(is_status ? '[' + event.text + ']' : event.text);
    on_progress();
  };
  result = runner->execute_codex_turn(request, record, stop.get_token());
  if (!result) return "失败：" + result.error().message;
  // A turn that fails or names no thread leaves the previous id in place.
  if (result->thread_id) request.turn.thread_id = result->thread_id;
  return result->text;
}

std::vector<Json> TurnFixture::logged(std::string_view member, std::optional<Json> value) const {
  // Without a log nothing was started, which gives an empty list and no error.
  const std::string log = user.read("home/scripted-codex.log").value_or("");
  std::vector<Json> entries;
  for (const std::string_view line : split(log, '\n')) {
    // A line that is not JSON becomes null, in which no member is found, and so is skipped.
    const Json entry = parse_json(line).value_or(nullptr);
    const Json* found = find_member(entry, member);
    if (found && (!value || *found == *value)) entries.push_back(entry);
  }
  return entries;
}

std::vector<std::string> TurnFixture::starts() const {
  std::vector<std::string> subcommands;
  for (const Json& start : logged("args")) subcommands.push_back(start["args"][0]);
  return subcommands;
}

std::vector<std::string> TurnFixture::processes() const {
  FileSystem system;
  // Children inherit this variable, so they are found even after their parent has gone, and the
  // scratch path tells them from those of other tests.
  const std::string mark = fmt::format("CODEX_HOME={}", user / "home");
  std::vector<std::string> ids = must(system.list("/proc"));
  // Entries of `/proc` that are no process, or whose environment cannot be read, count as empty
  // and drop out.
  std::erase_if(ids, [&](const std::string& id) {
    return !system.read("/proc/" + id + "/environ").value_or("").contains(mark);
  });
  return ids;
}

bool TurnFixture::all_processes_end() const {
  return eventually([&] { return processes().empty(); });
}

}  // namespace orvana
