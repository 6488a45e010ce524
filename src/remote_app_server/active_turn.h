#pragma once

#include <optional>
#include <set>
#include <string>

#include "remote_app_server/items.h"
#include "remote_app_server/turn.h"

namespace orvana {

// One turn of an `app-server`, as its notifications tell of it. The child reports other threads and
// earlier turns too; those leave no mark on the reply.
class ActiveTurnState {
 public:
  // The sink may be empty, and must outlive this.
  ActiveTurnState(std::string thread_id, std::optional<std::string> turn_id,
                  const ProgressSink& progress)
      : thread_id_(std::move(thread_id)), turn_id_(std::move(turn_id)), progress_(progress) {}

  void apply(const Json& notification);

  const std::optional<std::string>& turn_id() const { return turn_id_; }
  // Before this, Codex refuses to interrupt it.
  bool has_started() const { return has_started_; }
  // Present once the turn has completed.
  const std::optional<Result<AppServerTurnOutput>>& outcome() const { return outcome_; }
  // Whether something is under way that interrupting this turn would not end: a command, or another
  // thread such as a sub-agent's.
  bool has_detached_work() const { return !running_commands_.empty() || has_foreign_work_; }

 private:
  bool is_foreign(const Json& params) const;
  void start_item(const Json& item);
  void complete_item(const Json& item);
  void add_delta(const Json& params);
  Result<AppServerTurnOutput> conclude(const Json& turn) const;
  void report(BridgeProgressEvent event) const;

  const std::string thread_id_;
  std::optional<std::string> turn_id_;
  const ProgressSink& progress_;
  CompletedItems items_;
  std::string delta_text_;
  std::optional<std::string> last_error_;
  std::set<std::string> running_commands_;
  bool has_foreign_work_ = false;
  bool has_started_ = false;
  std::optional<Result<AppServerTurnOutput>> outcome_;
};

}  // namespace orvana
