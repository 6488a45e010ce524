/*
 * Sends commands through a real dispatcher over a small context and collects the answers in a
 * queue. `receive` waits until `send` puts a text in the shared mailbox, which works only if
 * background commands overlap. `throw` fails while it holds the launcher's lock, so that a second
 * call shows what became of it.
 */
#include "app/dispatcher.h"

#include <stdexcept>

#include "app/launcher_state.h"
#include "base/queue.h"
#include "support/results.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

struct Context {
  LauncherState launcher{{}};
  Queue<std::string> mailbox;
};

Result<> throw_under_lock(Context& context) {
  [[maybe_unused]] const auto state = TRY(context.launcher.lock());
  // `state` still holds the lock when the exception leaves. The next call therefore fails at `TRY`
  // and does not get here.
  throw std::logic_error("defect");
}

Result<std::string> receive(Context& context, std::stop_token stop) {
  return context.mailbox.pop(stop, deadline_after(30s)).context("{}");
}

Result<> send(Context& context, std::stop_token, const std::string& text) {
  context.mailbox.push(text);
  return {};
}

class DispatcherTest : public testing::Test {
 protected:
  // Running commands use the members, and `dispatcher_` and `bind_` would be destroyed before
  // `tasks_`.
  ~DispatcherTest() override { tasks_.stop_and_wait(); }

  void call(std::string command, OrderedJson payload = {}) {
    CommandCall call{std::move(command), std::move(payload), [this](const CommandOutcome& outcome) {
                       replies_.push(outcome ? outcome->text : outcome.error());
                     }};
    ASSERT_TRUE(dispatcher_.dispatch(call));
  }

  std::string next_reply() { return must(replies_.pop({}, deadline_after(30s))); }

  Context context_;
  Queue<std::string> replies_;
  TaskGroup tasks_;
  CommandBinder<Context> bind_{context_};
  Dispatcher dispatcher_{
      {bind_.immediate("throw", throw_under_lock), bind_.background("receive", receive),
       bind_.background("send", send, "text")},
      tasks_};
};

TEST_F(DispatcherTest, BackgroundCommandsRunSideBySideAndAreStoppedAtExit) {
  call("receive");
  call("receive");
  call("send", {{"text", "你好"}});
  // One text frees one `receive`. Its answer and that of `send` come in either order, and the
  // other `receive` waits until the stop.
  EXPECT_THAT((std::vector{next_reply(), next_reply()}),
              testing::UnorderedElementsAre("null", "\"你好\""));
  tasks_.stop_and_wait();
  EXPECT_EQ(next_reply(), "操作已取消");
}

TEST_F(DispatcherTest, ADefectIsAnsweredAndBreaksTheLockThatItHeld) {
  call("throw");
  EXPECT_EQ(next_reply(), "命令异常结束: defect");
  call("throw");
  EXPECT_EQ(next_reply(), "启动器状态锁定失败");
  // The statement runs in a child process, so its exit leaves this test running.
  EXPECT_EXIT((void)context_.launcher.lock_or_stop(), testing::ExitedWithCode(101),
              "launcher state mutex poisoned");
}

}  // namespace
}  // namespace orvana
