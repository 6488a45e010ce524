/*
 * Tasks and the update are admitted against one locked state, so the check and the change it
 * allows cannot be split by another thread.
 */
#include "task_activity/task_activity.h"

namespace orvana {

Result<TaskGuard> TaskActivity::begin_task() {
  const auto state = TRY(state_.lock());
  if (state->updating) return fail("启动器正在更新并重启，暂不接受新任务，请稍后重试。");
  // Counted before the guard exists, since dropping the guard takes one off again: with two tasks,
  // both must end.
  ++state->tasks;
  return TaskGuard(this);
}

Result<std::optional<TaskActivity::UpdateGuard>> TaskActivity::begin_update() {
  const auto state = TRY(state_.lock());
  if (state->updating) return fail("启动器更新已在进行，请勿重复提交。");
  if (state->tasks > 0) return std::nullopt;
  state->updating = true;
  return UpdateGuard(this);
}

uint64_t TaskActivity::active_tasks() {
  const auto state = state_.lock();
  return state ? (*state)->tasks : 0;
}

void TaskActivity::end_task(TaskActivity* activity) {
  if (const auto state = activity->state_.lock()) --(*state)->tasks;
}

void TaskActivity::end_update(TaskActivity* activity) {
  if (const auto state = activity->state_.lock()) (*state)->updating = false;
}

}  // namespace orvana
