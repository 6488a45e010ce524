#include "codex_config/auth_file.h"
#include "remote_app_server/turn_fixture.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::SizeIs;

using WarmPoolTest = TurnFixture;

const std::string kServed = "from app-server";
// Ends within a list of steps.
const std::string kTurnBegins = R"({"turn/start": [{"result": {"turn": {"id": "turn"}}},
    {"method": "turn/started", "params": {"threadId": "thread", "turn": {"id": "turn"}}},
    {"method": "item/agentMessage/delta", "params": {"delta": "thinking…"}})";

TEST_F(WarmPoolTest, SpeaksTheProtocolAndAnswersTheChildsRequestsByTheSandboxMode) {
  request.turn.cwd = "/w";
  request.turn.thread_id = "  ";
  request.turn.model = " ";
  script(R"({"initialized": [{"id": "ask", "method": "any/approval"}]})");
  EXPECT_EQ(say("hi"), kServed);
  EXPECT_THAT(logged("result", Json{{"decision", "accept"}}), SizeIs(1));

  request.turn.thread_id = " old ";
  request.turn.model = "m";
  request.turn.effort = "high";
  request.turn.sandbox_mode = RemoteSandboxMode::kReadOnly;
  EXPECT_EQ(say("hi"), kServed);
  EXPECT_EQ(request.turn.thread_id, "old");
  EXPECT_EQ(logged("id", "ask").back(), R"(
    {"id": "ask", "jsonrpc": "2.0", "result": {"decision": "decline"}})"_json);

  EXPECT_EQ(logged("method").front(), R"({"id": 1, "jsonrpc": "2.0", "method": "initialize",
    "params": {"clientInfo": {"name": "orvana", "title": "Orvana", "version": "1.2.3"}}})"_json);
  const auto params = [&](const char* method, size_t index) {
    return logged("method", method).at(index)["params"];
  };
  EXPECT_EQ(params("initialized", 0), Json::object());
  EXPECT_EQ(params("thread/start", 0), R"(
    {"cwd": "/w", "sandbox": "workspace-write", "approvalPolicy": "never"})"_json);
  EXPECT_EQ(params("thread/resume", 0), R"({"threadId": "old", "cwd": "/w", "model": "m",
    "sandbox": "read-only", "approvalPolicy": "never"})"_json);
  EXPECT_EQ(params("turn/start", 1), R"({"threadId": "old", "cwd": "/w", "model": "m",
    "effort": "high", "input": [{"type": "text", "text": "hi"}]})"_json);
}

TEST_F(WarmPoolTest, ChildIsReplacedWhenWhatItWasStartedWithChanges) {
  environment.set("HTTPS_PROXY", "http://proxy.test");
  const std::vector<ModelCapabilityRecord> records(1);
  const Concealment hidden{.hidden = {user / "login.json"}};
  const auto isolate = [&] {
    request.turn.isolation = MountNamespace::plan("/usr/bin/bwrap", hidden);
  };
  const std::function<void()> changes[] = {
      [&] { request.turn.model = "other"; },
      [&] { request.turn.effort = "low"; },
      [&] { request.turn.direct_connection = true; },
      [&] { request.capabilities = records; },
      [&] { user.write("home/config.toml", "\n"); },
      [&] { user.write("home/auth.json", AuthFile::text_for_key("sk-other")); },
      isolate,
      // A login that has come since the namespace was made would show in it.
      [&] {
        user.write("login.json", "{}");
        isolate();
      },
      [&] { request.turn.isolation.reset(); },
  };
  say("hi");
  request.turn.cwd = user.path();
  say("hi");
  size_t expected = 1;
  for (const auto& change : changes) {
    EXPECT_THAT(starts(), SizeIs(expected++));
    change();
    EXPECT_EQ(say("hi"), kServed);
  }
  EXPECT_THAT(starts(), SizeIs(expected));
  EXPECT_THAT(processes(), SizeIs(1));
  EXPECT_EQ(logged("args").front()["proxy"], "http://proxy.test");
  EXPECT_EQ(logged("args").back()["proxy"], nullptr);

  timeouts.idle = 0ms;
  restart();
  say("hi");
  say("hi");
  EXPECT_THAT(starts(), SizeIs(expected + 2));
}

TEST_F(WarmPoolTest, HomeWithoutTheExpectedKeyStartsNothing) {
  request.check_credential = [](const std::string& key) -> Result<> { return fail("not {}", key); };
  EXPECT_EQ(say("hi"), "失败：not sk-scripted");
  for (const char* auth : {R"({"auth_mode": "chatgpt", "OPENAI_API_KEY": "sk-1"})",
                           R"({"auth_mode": "apikey"})", ""}) {
    user.write("home/auth.json", auth);
    EXPECT_THAT(say("hi"), testing::StartsWith("失败：电脑端尚未激活中转 API 密钥"));
  }
  EXPECT_THAT(starts(), ElementsAre());
}

TEST_F(WarmPoolTest, TurnThatWasNeverSubmittedRunsOnceThroughExecWithTheChildGone) {
  const auto expect_fallback = [&](const char* steps) {
    SCOPED_TRACE(steps);
    script(steps);
    user.write("home/scripted-codex.log", "");
    EXPECT_EQ(say("hi"), "from exec");
    EXPECT_THAT(starts(), ElementsAre("app-server", "exec"));
    EXPECT_THAT(processes(), ElementsAre());
    EXPECT_FALSE(runner->is_warm());
  };
  expect_fallback(R"({"app-server": [{"exit": 2}]})");
  expect_fallback(R"({"initialize": [{"error": {}}]})");
  expect_fallback(R"({"thread/start": [{"result": {"thread": {"id": 7}, "threadId": "t"}}]})");
  timeouts.thread = 50ms;
  restart();
  expect_fallback(R"({"thread/start": [{"hang": true}]})");
}

TEST_F(WarmPoolTest, SubmittedTurnFailsWithoutASecondRunAndTheNextOneWorks) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"turn/start": [{"error": {"message": "no"}}]})", "no"},
      {R"({"turn/start": [{"error": {"message": 1}}]})", "app-server RPC 错误"},
      {R"({"turn/start": [{"exit": 0}]})", "app-server 意外退出"},
      {kTurnBegins + R"(, {"stderr": "a\n\n panic  \n"}, {"exit": 1}]})",
       "app-server 意外退出（panic）"},
  };
  for (const auto& [steps, message] : cases) {
    script(steps);
    EXPECT_EQ(say("hi"), "失败：" + message);
    script("{}");
    EXPECT_EQ(say("hi"), kServed);
  }
  EXPECT_THAT(starts(), ElementsAre("app-server", "app-server", "app-server"));
}

TEST_F(WarmPoolTest, NonsenseAndStrayAnswersAreSkipped) {
  script(R"({"turn/start": ["log text", "", [1], "{broken", {"id": 1, "error": {}},
    {"id": "3", "error": {}}, {"method": "error", "params": 7}, {"method": 5, "params": {}},
    {"method": "item/completed", "params": {"item": null}},
    {"method": "item/agentMessage/delta", "params": {"delta": "before the answer"}},
    {"result": null}, "  {\"method\": \"turn/completed\"}"]})");
  EXPECT_EQ(say("hi"), "before the answer");
}

TEST_F(WarmPoolTest, StopBeforeTheTurnIsAcceptedRunsItNoOtherWay) {
  for (const std::string method : {"initialize", "thread/start", "turn/start"}) {
    script(fmt::format(R"({{"{}": [{{"hang": true}}]}})", method));
    EXPECT_EQ(say_and_stop("hi", [&] { return !logged("method", method).empty(); }), kStopped);
    EXPECT_THAT(processes(), ElementsAre());
  }
  EXPECT_THAT(starts(), ElementsAre("app-server", "app-server", "app-server"));
}

TEST_F(WarmPoolTest, ChildThatDoesNotEvenReadTheTurnIsKilled) {
  timeouts.turn_start = 50ms;
  restart();
  script(R"({"thread/start": [{"result": {"threadId": "t"}}, {"hang": true}]})");
  EXPECT_EQ(say(std::string(1 << 20, 'x')), "失败：app-server 调用 turn/start 超时");
  EXPECT_THAT(processes(), ElementsAre());
}

TEST_F(WarmPoolTest, ChildThatIgnoresTheInterruptIsKilled) {
  timeouts.turn = timeouts.interrupt = 50ms;
  restart();
  script(kTurnBegins + "]}");
  EXPECT_EQ(say("hi"), kOverdue);
  EXPECT_THAT(processes(), ElementsAre());
  EXPECT_FALSE(runner->is_warm());
}

TEST_F(WarmPoolTest, ShutdownDoesNotWaitForAnInterruptAndStartsNothingMore) {
  timeouts.interrupt = 24h;
  restart();
  script(kTurnBegins + "]}");
  on_progress = [&] { stop.request_stop(); };
  const std::jthread quit([&] {
    EXPECT_TRUE(eventually([&] { return !logged("method", "turn/interrupt").empty(); }));
    runner->shut_down();
  });
  EXPECT_EQ(say("hi"), kStopped);
  EXPECT_EQ(say("hi"), kStopped);
  EXPECT_THAT(starts(), SizeIs(1));
  EXPECT_THAT(processes(), ElementsAre());
}

}  // namespace
}  // namespace orvana
