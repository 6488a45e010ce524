#pragma once

#include <cstdint>
#include <optional>

#include "base/guarded.h"
#include "base/handle.h"
#include "base/result.h"

namespace orvana {

// Keeps remote tasks and the application's own update apart: neither begins while the other runs.
// Any thread may call. It must outlive its guards.
class TaskActivity {
  static void end_task(TaskActivity* activity);
  static void end_update(TaskActivity* activity);

 public:
  // Each ends its registration when it is dropped. After `release` an update lasts for good, which
  // is what a restart needs.
  using TaskGuard = Handle<TaskActivity, end_task>;
  using UpdateGuard = Handle<TaskActivity, end_update>;

  Result<TaskGuard> begin_task();
  // Nothing while tasks are running; a failure while another update is.
  Result<std::optional<UpdateGuard>> begin_update();

  // Running and waiting ones alike.
  uint64_t active_tasks();

 private:
  struct State {
    uint64_t tasks = 0;
    bool updating = false;
  };

  Guarded<State> state_{"任务状态不可用"};
};

using TaskGuard = TaskActivity::TaskGuard;

}  // namespace orvana
