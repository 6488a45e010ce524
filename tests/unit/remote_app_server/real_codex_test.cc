/*
 * Takes whole turns from the written configuration through Codex to a local relay and back. The
 * relay's replies show what it was sent: prompts joined by ` / `, with its own earlier replies in
 * parentheses, so an expected text also proves which history a thread kept. Tests switch to the
 * scripted CLI where starts must be logged or the app-server must fail, and its `real` step hands
 * over to the real program.
 */
#include "codex_config/relay_writer.h"
#include "model_capabilities/directory.h"
#include "remote_app_server/turn_fixture.h"
#include "support/stand_in.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

// The real Codex on a home that the application wrote, against the relay that obeys the prompt.
class RealCodexTest : public TurnFixture {
 protected:
  RealCodexTest() {
    product.relay_url = relay_.greeting()["url"];
    const Json listing = must(parse_json(R"({"data": [{"id": "gpt-standin", "orvana": {"relay": {
      "protocols": {"responses": true}, "tools": {"function_calling": true, "codex": true},
      "reasoning": {"parameter": "reasoning.effort", "efforts": ["low", "high"]}}}}]})"));
    records_ = must(parse_model_directory(listing, product.relay_url, context.clock()));
    // The base fixture has already put a key file there. Without it, all that Codex finds comes
    // from the configuration written next.
    must(files.remove_all(request.turn.codex_home));
    must(apply_relay_config_internal(context,
                                     {.base_url = product.relay_url,
                                      .models = model_ids(records_),
                                      .api_key = relay_.greeting()["key"].get<std::string>(),
                                      .custom_codex_home = request.turn.codex_home},
                                     records_));
    // Or Codex would probe the user's shell for each new thread, which passes for a command.
    user.write("home/config.toml",
               *user.read("home/config.toml") + "\n[features]\nshell_snapshot = false\n");
    request.capabilities = records_;
    request.turn.cli_path = kRealCodex;
    request.turn.model = "gpt-standin";
    request.turn.effort = "high";
    request.turn.direct_connection = true;
  }

  // The app-server now exits at once, while `exec` still reaches the real Codex. The changed path
  // also keeps a child that is already warm from serving the next turn.
  void remove_app_server() {
    request.turn.cli_path = kScriptedCodex;
    script(R"({"app-server": [{"exit": 2}], "exec": [{"real": true}]})");
  }

  // Whether the `sleep` of `kLongCommand` runs.
  bool is_sleeping() {
    // The kernel ends the name in `comm` with a line feed. A process that is gone before it is
    // read does not match.
    return std::ranges::any_of(processes(), [&](const std::string& id) {
      return files.read("/proc/" + id + "/comm").ok() == "sleep\n";
    });
  }

  // Should the shell survive the end of its `sleep`, it would go on to write `f`, which gives it
  // away in the listing of the directory.
  static inline const std::string kLongCommand = "sleep 100; echo x > f";

 private:
  StandIn relay_{"prompted_relay.js", {}};
  std::vector<ModelCapabilityRecord> records_;
};

TEST_F(RealCodexTest, TurnsShareOneChildAndChatsKeepTheirThreadsEvenOverARestart) {
  request.turn.cli_path = kScriptedCodex;
  script(R"({"app-server": [{"real": true}]})");
  EXPECT_FALSE(runner->is_warm());
  EXPECT_EQ(say("一"), "一");
  EXPECT_THAT(progress, ElementsAre("一"));
  EXPECT_TRUE(runner->is_warm());
  // Sets the first chat aside and offers an id that Codex does not know. The plain reply `other`
  // shows that a new thread was begun, without the history of the first.
  const auto thread = std::exchange(request.turn.thread_id, "no such thread");
  EXPECT_EQ(say("other"), "other");

  request.turn.thread_id = thread;
  // The first prompt, its reply in parentheses, then the new prompt. The single start below shows
  // that the same child served both chats.
  EXPECT_EQ(say("二"), "一 / (一) / 二");
  EXPECT_THAT(starts(), ElementsAre("app-server"));

  // A new runner has no child, so the thread must come back from what Codex stored in its home.
  restart();
  EXPECT_EQ(say("三"), "一 / (一) / 二 / (一 / (一) / 二) / 三");
  EXPECT_EQ(request.turn.thread_id, thread);
}

TEST_F(RealCodexTest, RefusalFailsTheTurnButNotTheNext) {
  EXPECT_THAT(say("refuse"), AllOf(StartsWith("失败："), HasSubstr("refused by the relay")));
  EXPECT_TRUE(runner->is_warm());
  EXPECT_EQ(say("next"), "next");
}

TEST_F(RealCodexTest, StopWithoutACommandInterruptsTheTurnAndKeepsTheChild) {
  // Stopping at the first progress makes sure that the turn is under way by then.
  on_progress = [&] { stop.request_stop(); };
  EXPECT_EQ(say("stall"), kStopped);
  EXPECT_TRUE(runner->is_warm());

  // Left in place, the callback would stop the next turn too.
  on_progress = [] {};
  // The interrupted prompt stays in the thread, so the next reply begins with it.
  EXPECT_THAT(say("next"), AllOf(StartsWith("stall / "), EndsWith("next")));
}

TEST_F(RealCodexTest, DeadlineInterruptsEvenATurnThatHasNotBeenAnnouncedYet) {
  // The runner gets its timeouts when it is constructed, hence the restart. A limit of zero has
  // passed before Codex can announce the turn.
  timeouts.turn = 0ms;
  restart();
  EXPECT_EQ(say("stall"), kOverdue);
  EXPECT_TRUE(runner->is_warm());
}

// What holds on the warm child holds through `exec` too.
class EitherWayTest : public RealCodexTest, public testing::WithParamInterface<std::string> {
 protected:
  EitherWayTest() {
    // The base constructor has already chosen the real CLI, and this replaces it before the first
    // turn.
    if (GetParam() == "exec") remove_app_server();
  }
};

// Names each case after its way, `warm` or `exec`, in place of a number.
INSTANTIATE_TEST_SUITE_P(, EitherWayTest, testing::Values("warm", "exec"),
                         [](const auto& way) { return way.param; });

TEST_P(EitherWayTest, WritesFilesOnlyWhileTheSandboxAllowsIt) {
  const auto add = [&](const std::string& name) {
    return say("run apply_patch <<'EOF'\n*** Begin Patch\n*** Add File: " + name +
               "\n+hello\n*** End Patch\nEOF");
  };
  const std::string page = user / "work/page.html";
  EXPECT_EQ(add("page.html"), "ran");
  EXPECT_EQ(user.read(page), "hello\n");
  EXPECT_THAT(must(result).changed_files, ElementsAre(page));
  EXPECT_THAT(progress, Contains("[正在写入文件：`" + page + "`]"));

  // The sandbox is tightened in the middle of a chat, and the new mode must hold for the next
  // turns without a new thread.
  const auto thread = request.turn.thread_id;
  request.turn.sandbox_mode = RemoteSandboxMode::kReadOnly;
  // The reply is `ran` even when the command was denied its write, so only the changed files and
  // the listing tell the difference.
  EXPECT_EQ(add("patched"), "ran");
  EXPECT_THAT(must(result).changed_files, ElementsAre());
  EXPECT_EQ(say("run echo x > echoed"), "ran");
  EXPECT_THAT(must(files.list(user / "work")), ElementsAre("page.html"));
  EXPECT_EQ(request.turn.thread_id, thread);
}

TEST_P(EitherWayTest, StopEndsARunningCommandAndTheThreadGoesOn) {
  // A rule of the user's takes a command out of the sandbox, where it would outlive Codex.
  user.write("home/rules/default.rules", R"(prefix_rule(pattern=["sh"], decision="allow"))");
  user.write("work/job", kLongCommand);
  // Written from the progress callback and read by the thread that watches for the moment to stop,
  // hence atomic.
  std::atomic<bool> may_stop;
  on_progress = [&] { may_stop = true; };
  using enum RemoteSandboxMode;
  // The first two run the command in either sandbox mode. The third goes through `sh job`, which
  // the rule above lets out of the sandbox.
  for (const auto& [mode, command] :
       {std::pair{kWorkspaceWrite, kLongCommand}, std::pair{kReadOnly, kLongCommand},
        std::pair{kWorkspaceWrite, std::string("sh job")}}) {
    SCOPED_TRACE(command);
    request.turn.sandbox_mode = mode;
    // A command runs for a moment before Codex announces it. One of the stops waits for that.
    may_stop = mode == kWorkspaceWrite;
    EXPECT_EQ(say_and_stop("run " + command, [&] { return may_stop && is_sleeping(); }), kStopped);
    // Ends the test on failure, because a `sleep` left over would pass for that of the next round
    // and stop it too early.
    ASSERT_TRUE(all_processes_end());
    EXPECT_FALSE(runner->is_warm());
    // Neither `f`, nor the mount points that the sandbox makes there while it runs.
    EXPECT_THAT(must(files.list(user / "work")), ElementsAre("job"));
  }
  // All three rounds used one thread, so its history runs from the first stopped prompt to the
  // last, `run sh job`.
  EXPECT_THAT(say("next"), AllOf(StartsWith("run sleep"), EndsWith("run sh job / next")));
}

TEST_P(EitherWayTest, KeyInTheEnvironmentNeverReachesTheRelay) {
  // Set before the first turn, and so before any Codex process that could inherit them is started.
  environment.set("CODEX_API_KEY", "sk-personal");
  environment.set("OPENAI_API_KEY", "sk-personal");
  EXPECT_EQ(say("hello"), "hello");
}

TEST_F(RealCodexTest, ExecTakesOverTheThreadOfAChildThatCannotServe) {
  EXPECT_EQ(say("一"), "一");
  remove_app_server();
  EXPECT_EQ(say("--help"), "一 / (一) / --help");
  // The first turn ran the real CLI directly, which leaves no entry here. Both starts belong to
  // the second turn: the app-server that failed and the `exec` that took over.
  EXPECT_THAT(starts(), ElementsAre("app-server", "exec"));
  EXPECT_THAT(say("refuse"), AllOf(StartsWith("失败："), HasSubstr("refused by the relay")));
}

}  // namespace
}  // namespace orvana
