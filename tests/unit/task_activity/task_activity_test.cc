/*
 * Checks how running tasks and an update exclude each other, using the guards that `begin_task`
 * and `begin_update` return.
 */
#include "task_activity/task_activity.h"

#include "support/results.h"

namespace orvana {
namespace {

using testing::HasSubstr;

TEST(TaskActivityTest, AnUpdateWaitsForEveryTaskAndKeepsNewOnesOutWhileItRuns) {
  TaskActivity activity;
  auto first = must(activity.begin_task());
  auto second = must(activity.begin_task());
  EXPECT_EQ(activity.active_tasks(), 2u);
  // Running tasks are no error: the result succeeds but holds no guard. Such an attempt must not
  // block anything either, as the later ones show.
  EXPECT_EQ(must(activity.begin_update()), std::nullopt);
  first.reset();
  EXPECT_EQ(must(activity.begin_update()), std::nullopt);
  second.reset();

  auto update = must(activity.begin_update());
  ASSERT_TRUE(update);
  EXPECT_THAT(message_of(activity.begin_task()), HasSubstr("暂不接受新任务"));
  EXPECT_THAT(message_of(activity.begin_update()), HasSubstr("已在进行"));
  EXPECT_EQ(activity.active_tasks(), 0u);

  update.reset();
  EXPECT_EQ(message_of(activity.begin_task()), "ok");
}

TEST(TaskActivityTest, AReleasedUpdateKeepsTasksOutForGood) {
  TaskActivity activity;
  // After `release`, destroying the guard no longer ends the update, unlike `reset` in the test
  // above.
  must(activity.begin_update())->release();
  EXPECT_THAT(message_of(activity.begin_task()), HasSubstr("暂不接受新任务"));
}

}  // namespace
}  // namespace orvana
