/*
 * Covers turns that go through `codex exec`, one process for each. The scripted CLI makes its
 * app-server exit with 2, which sends the runner to `exec`, and then plays the given steps. The
 * tests compare the reply and the arguments that the CLI logged.
 */
#include "remote_app_server/turn_fixture.h"

namespace orvana {
namespace {

class ExecRunTest : public TurnFixture {
 protected:
  // `steps` goes inside the brackets of a JSON list, so it is a comma-separated run of steps, or
  // empty for none.
  void script_exec(const std::string& steps) const {
    script(R"({"app-server": [{"exit": 2}], "exec": [)" + steps + "]}");
  }
};

TEST_F(ExecRunTest, NothingFromOutsideBecomesAnOption) {
  script_exec("");
  // Linux takes no single argument of this size, so the prompt has to go through the input, which
  // the final `-` asks for.
  const std::string prompt = "--help\n" + std::string(1 << 20, 'x');
  request.turn.thread_id = " ";
  request.turn.model = "m";
  say(prompt);
  // Not EXPECT_EQ, which would print the megabyte on failure.
  EXPECT_TRUE(logged("prompt").at(0)["prompt"] == prompt);
  EXPECT_EQ(logged("args").back()["args"],
            Json({"exec", "--json", "--skip-git-repo-check", "-C", request.turn.cwd, "-s",
                  "workspace-write", "-c", R"(sandbox_mode="workspace-write")", "-m", "m", "-"}));

  // Each value would be read as an option or break out of its string if passed as it is. The id
  // therefore follows `--`, the model is joined by `=`, and the quote and line feed are escaped.
  // Resuming gets neither `-C` nor `-s`, so the process's own directory and a `-c` setting take
  // their place.
  request.turn.thread_id = "--last";
  request.turn.model = "--oss";
  request.turn.effort = "a\"\nb=1";
  request.turn.sandbox_mode = RemoteSandboxMode::kReadOnly;
  say("hi");
  EXPECT_EQ(logged("args").back()["cwd"], request.turn.cwd.native());
  EXPECT_EQ(logged("args").back()["args"],
            Json({"exec", "resume", "--json", "--skip-git-repo-check", "-c",
                  R"(sandbox_mode="read-only")", "-c", R"(model_reasoning_effort="a\"\nb=1")",
                  "--model=--oss", "--", "--last", "-"}));
}

TEST_F(ExecRunTest, ReplyCountsOnlyWhenTheRunDidNotFail) {
  const std::string says =
      R"({"type": "item.completed", "item": {"type": "agent_message", "text": "A"}}, )";
  const std::string error = R"({"type": "error", "message": " retrying "}, )";
  // An `error` event does not fail a run by itself. It is kept as the message in case the run
  // exits with an error or ends with neither text nor `turn.completed`. Without one, the last line
  // of stderr that is not blank explains a bad exit, here `fatal: bad flag`.
  const std::pair<std::string, std::string> cases[] = {
      {error + says + says + R"("{broken")", "A\n\nA"},
      {error + R"({"type": "turn.completed"})", "Codex 已完成执行，但未返回文本内容。"},
      {error + R"({"exit": 0})", "失败：retrying"},
      {says + error + R"({"exit": 1})", "失败：retrying"},
      {says + R"({"type": "turn.failed", "error": {"message": "quota"}})", "失败：quota"},
      {says + R"({"type": "turn.failed", "message": 42})", "失败：Codex 执行失败"},
      {says + R"({"stderr": "a\nfatal: bad flag\n\n"}, {"exit": 1})",
       "失败：codex 返回非零状态（fatal: bad flag）"},
      {R"({"exit": 1})", "失败：codex 返回非零状态（进程异常退出）"},
  };
  for (const auto& [steps, reply] : cases) {
    script_exec(steps);
    EXPECT_EQ(say("hi"), reply) << steps;
    // The program did start in all these cases, so a failure must not discard its path.
    EXPECT_TRUE(result || !result.error().forget_cli_path);
  }
}

TEST_F(ExecRunTest, ProcessLeftBehindDoesNotHoldUpTheReply) {
  // The `sleep` inherits the output and holds it open, so a runner that read to its end would wait
  // 1000 seconds.
  user.write("codex", "#!/bin/sh\n[ $1 = exec ] || exit 2\nsleep 1000 &\n");
  must(files.set_permissions(user / "codex", 0700));
  request.turn.cli_path = user / "codex";
  EXPECT_EQ(say("hi"), "Codex 已完成执行，但未返回文本内容。");
}

TEST_F(ExecRunTest, CliThatCannotStartIsToBeForgotten) {
  request.turn.cli_path = user / "gone";
  ASSERT_THAT(say("hi"), testing::StartsWith("失败：拉起本机 codex 进程失败: "));
  EXPECT_TRUE(result.error().forget_cli_path);
}

}  // namespace
}  // namespace orvana
