#include "remote_app_server/turn_state.h"

#include "support/results.h"

namespace orvana {
namespace {

using testing::ElementsAre;

// The turn "turn" of the thread "thread".
class Turn {
 public:
  // Takes methods and their params in turn, as the elements of a JSON array.
  Turn& hears(const std::string& notifications) {
    const Json list = must(parse_json('[' + notifications + ']'));
    for (size_t i = 0; i < list.size(); i += 2) {
      state.apply(list[i].get<std::string>(), list[i + 1]);
    }
    return *this;
  }

  std::string reply() const {
    const auto& result = state.result();
    return !result ? "running" : *result ? (*result)->text : "失败：" + result->error();
  }

  std::vector<std::string> progress;
  SecretFilter secrets{"sk-"};
  ActiveTurnState state{"thread", "turn",
                        [this](BridgeProgressEvent event) { progress.push_back(event.text); },
                        secrets};
};

const std::string kCompleted = R"("turn/completed", {"turn": {"status": "completed"}})";

TEST(TurnStateTest, ChoosesTheReplyOrTheFailure) {
  const std::string deltas = R"("item/agentMessage/delta", {"delta": "Hel"},
                                "item/agentMessage/delta", {"text": "lo "}, )";
  const std::string messages = R"(
      "item/completed", {"item": {"type": "agentMessage", "text": " A "}},
      "item/completed", {"item": {"type": "reasoning", "text": "hidden"}},
      "item/completed", {"item": {"type": "assistant_message", "text": "",
                                  "content": [{"text": "B"}, 1, {"text": "C"}]}}, )";
  const std::string error = R"("error", {"error": {"message": " earlier "}}, )";
  const std::string blank = R"("error", {"message": " "}, )";
  const std::string failed =
      R"("turn/completed", {"turn": {"status": "failed", "error": {"message": " "}}})";
  const std::pair<std::string, std::string> cases[] = {
      {deltas + messages + kCompleted, "A\n\nB\nC"},
      {error + deltas + kCompleted + ',' + failed, "Hello"},
      {error + kCompleted, "失败：earlier"},
      {R"("error", {"message": "Reconnecting", "willRetry": true}, )" + kCompleted,
       "Codex 已完成执行。"},
      {messages + error + failed, "失败：earlier"},
      {failed, "失败：Codex 执行失败"},
      {error + blank + failed, "失败：earlier"},
      {blank + kCompleted, "Codex 已完成执行。"},
      {messages + error + R"("turn/completed", {"turn": {"error": {"message": "own"}}})",
       "失败：own"},
  };
  for (const auto& [notifications, reply] : cases) {
    EXPECT_EQ(Turn().hears(notifications).reply(), reply) << notifications;
  }
}

TEST(TurnStateTest, OtherThreadsAndTurnsAddNothing) {
  Turn turn;
  turn.hears(R"(
    "item/agentMessage/delta", {"threadId": "other", "delta": "another chat's"},
    "item/completed", {"threadId": "thread", "turnId": "old",
                       "item": {"type": "agentMessage", "text": "late"}},
    "error", {"threadId": "other", "message": "not ours"},
    "turn/completed", {"threadId": "other", "turn": {"id": "turn"}},
    "turn/completed", {"threadId": "thread", "turn": {"id": "old"}})");
  EXPECT_EQ(turn.reply(), "running");
  EXPECT_EQ(turn.hears(kCompleted).reply(), "Codex 已完成执行。");
  EXPECT_THAT(turn.progress, ElementsAre());
}

TEST(TurnStateTest, CommandsAndSubAgentsCountAsRunningUntilEachHasEnded) {
  Turn turn;
  const auto is_busy_after = [&](const std::string& notifications) {
    return turn.hears(notifications).state.has_running_work();
  };
  const std::string command = R"("item": {"type": "commandExecution", "id": "c"}})";
  EXPECT_FALSE(is_busy_after(R"("turn/started", {"threadId": "thread", "turn": {"id": "turn"}})"));
  EXPECT_TRUE(is_busy_after(R"("turn/started", {"threadId": "sub", "turn": {"id": "s"}})"));
  EXPECT_TRUE(is_busy_after(R"("item/started", {"threadId": "sub", )" + command));
  EXPECT_TRUE(is_busy_after(R"("turn/completed", {"threadId": "sub", "turn": {"id": "s"}})"));
  EXPECT_TRUE(is_busy_after(R"("item/completed", {"threadId": "thread", )" + command));
  EXPECT_FALSE(is_busy_after(R"("item/completed", {"threadId": "sub", )" + command));
}

TEST(TurnStateTest, ReportsWorkAndOnlyTheFilesThatReallyChanged) {
  const std::string change =
      R"({"item": {"type": "fileChange", "changes": [{"path": " a "}, {"file_path": "b"}]}})";
  Turn turn;
  turn.hears(R"("item/started", {"item": {"type": "commandExecution", "command": "中)" +
             std::string(99, 'x') + R"("}},
    "item/started", {"item": {"type": "web_search"}},
    "item/started", {"item": {"type": "reasoning"}},
    "item/completed", {"item": {"type": "imageView", "path": "/private/photo.png"}},
    "item/completed", {"item": {"type": "fileChange", "status": "failed", "path": "failed"}},
    "item/completed", {"item": {"type": "fileChange", "status": "declined", "path": "declined"}})");
  for (const std::string method : {"item/started", "item/completed", "item/completed"}) {
    turn.hears('"' + method + "\"," + change);
  }
  EXPECT_THAT(turn.progress,
              ElementsAre("正在运行命令：`中" + std::string(47, 'x') + '`', "正在检索相关资料…",
                          "正在写入文件：`a`", "已更新文件：`a`", "已更新文件：`b`"));
  EXPECT_THAT(must(*turn.hears(kCompleted).state.result()).changed_files, ElementsAre("a", "b"));
}

TEST(TurnStateTest, ACommandIsShownMaskedBeforeItIsCutShort) {
  const std::string key = "sk-live-0123456789abcdef0123456789";
  Turn turn;
  turn.secrets.hold(key);
  turn.hears(
      R"("item/started", {"item": {"type": "commandExecution", "command": "curl -H 'x-api-key: )" +
      key + R"(' https://relay.test/v1/models"}})");
  EXPECT_THAT(turn.progress,
              ElementsAre("正在运行命令：`curl -H 'x-api-key: sk-...6789' https://relay.te`"));
}

}  // namespace
}  // namespace orvana
