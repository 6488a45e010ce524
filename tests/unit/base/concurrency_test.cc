#include <atomic>
#include <memory>

#include "base/file_lock.h"
#include "base/guarded.h"
#include "base/queue.h"
#include "base/task_group.h"
#include "support/results.h"
#include "support/scratch_directory.h"
#include "support/waiting.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

TEST(GuardedTest, OnlyAnExceptionThatPassesAHolderBreaksTheLock) {
  Guarded<int> count("已损坏");
  struct CountsOnExit {
    Guarded<int>& count;
    ~CountsOnExit() { ++*must(count.lock()); }
  };
  const auto lock_while_unwinding = [&] {
    const CountsOnExit counts{count};
    throw std::logic_error("defect");
  };
  EXPECT_ANY_THROW(lock_while_unwinding());
  EXPECT_EQ(*must(count.lock()), 1);

  const auto throw_while_holding = [&] {
    const auto held = must(count.lock());
    throw std::logic_error("defect");
  };
  EXPECT_ANY_THROW(throw_while_holding());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(message_of(count.lock()), "已损坏");
}

TEST(FileLockTest, KeepsOutEveryOtherHolderUntilItIsReleased) {
  const ScratchDirectory scratch;
  const Path path = scratch.path() / "lock";
  auto first = must(FileLock::acquire(path, kNoDeadline));
  ASSERT_TRUE(first);
  const Instant began = Instant::clock::now();
  EXPECT_FALSE(must(FileLock::acquire(path, deadline_after(100ms))));
  EXPECT_GE(Instant::clock::now() - began, 100ms);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(must(FileLock::acquire(path, kNoDeadline, stop.get_token())));
  first.reset();
  EXPECT_TRUE(must(FileLock::acquire(path, deadline_after(0ms))));
}

TEST(QueueTest, ClosedQueueIsDrainedInOrderUnlessAStopComesFirst) {
  Queue<std::unique_ptr<int>> queue;
  EXPECT_EQ(message_of(queue.pop({}, deadline_after(5ms))), "操作超时");
  const StopSoon soon;
  EXPECT_EQ(message_of(queue.pop(soon.token(), kNoDeadline)), "操作已取消");

  for (const int item : {1, 2}) queue.push(std::make_unique<int>(item));
  queue.close();
  EXPECT_FALSE(queue.push(nullptr));
  EXPECT_EQ(message_of(queue.pop(soon.token(), kNoDeadline)), "操作已取消");
  for (const int item : {1, 2}) EXPECT_EQ(*must(queue.pop({}, deadline_after(0ms))), item);
  EXPECT_EQ(message_of(queue.pop({}, kNoDeadline)), "对方已关闭");
}

TEST(QueueTest, EveryItemReachesOneOfManyTakers) {
  Queue<int> queue;
  Guarded<int> sum("");
  TaskGroup takers;
  TaskGroup givers;
  for (int i = 0; i < 4; ++i) {
    takers.spawn([&](std::stop_token stop) {
      while (const auto item = queue.pop(stop, kNoDeadline)) *must(sum.lock()) += *item;
    });
    givers.spawn([&](std::stop_token) {
      for (int item = 1; item <= 1000; ++item) queue.push(item);
    });
  }
  givers.wait();
  queue.close();
  takers.wait();
  EXPECT_EQ(*must(sum.lock()), 4 * 500'500);
}

TEST(TaskGroupTest, WaitCoversTasksStartedByTasksAndWhatTheyCaptured) {
  const auto done = std::make_shared<std::atomic<int>>(0);
  TaskGroup tasks;
  for (int i = 0; i < 100; ++i) {
    tasks.spawn(
        [&tasks, done](std::stop_token) { tasks.spawn([done](std::stop_token) { ++*done; }); });
  }
  tasks.wait();
  EXPECT_EQ(*done, 100);
  EXPECT_EQ(done.use_count(), 1);
}

TEST(TaskGroupTest, DestructionOrTheParentsStopEndsTheTasks) {
  std::atomic<int> stopped = 0;
  const auto sleeper = [&](std::stop_token stop) { stopped += !sleep_for(kPatience, stop); };
  TaskGroup().spawn(sleeper);
  EXPECT_EQ(stopped, 1);

  std::stop_source parent;
  TaskGroup tasks(parent.get_token());
  tasks.spawn(sleeper);
  parent.request_stop();
  tasks.wait();
  EXPECT_EQ(stopped, 2);
  EXPECT_FALSE(tasks.spawn(sleeper));
  EXPECT_FALSE(TaskGroup(parent.get_token()).spawn(sleeper));
}

TEST(TaskGroupTest, ExceptionEndsOnlyItsTask) {
  TaskGroup tasks;
  tasks.spawn([](std::stop_token) { throw std::logic_error("as the test intends"); });
  tasks.spawn([](std::stop_token) { throw 0; });
  tasks.wait();
  EXPECT_TRUE(tasks.spawn([](std::stop_token) {}));
}

TEST(WaitTest, SleepLastsItsTimeAndExtremeDurationsDoNotWrapAround) {
  const Deadline earliest = deadline_after(20ms);
  must(sleep_for(20ms, {}));
  EXPECT_EQ(time_until(earliest), 0ms);

  must(sleep_for(Duration::min(), {}));
  EXPECT_EQ(deadline_after(Duration::max()), kNoDeadline);
  const StopSoon soon;
  EXPECT_EQ(message_of(sleep_for(Duration::max(), soon.token())), "操作已取消");
}

}  // namespace
}  // namespace orvana
