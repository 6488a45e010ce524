#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/json.h"
#include "remote_app_server/items.h"
#include "remote_app_server/turn.h"
#include "remote_types/messages.h"

namespace orvana {

// Follows one turn through the notifications of its `app-server`. The same child also reports on
// other chats' threads and on sub-agents: what names another thread or turn adds nothing to the
// progress or the result.
class ActiveTurnState {
 public:
  ActiveTurnState(std::string thread_id, std::optional<std::string> turn_id, ProgressSink progress,
                  const SecretFilter& secrets);

  void apply(std::string_view method, const Json& params);

  const std::string& thread_id() const { return thread_id_; }
  const std::optional<std::string>& turn_id() const { return turn_id_; }
  bool has_started() const { return has_started_; }
  // Whether a command or a sub-agent that began meanwhile is still at work. An interrupt of the
  // turn ends neither.
  bool has_running_work() const { return !running_work_.empty(); }
  // Present once the turn has completed, and final.
  const std::optional<Result<AppServerTurnOutput>>& result() const { return result_; }

 private:
  bool is_about_another_turn(const Json& params) const;
  void track_work(std::string_view method, const Json& params);
  void apply_item(std::string_view method, const Json& item);
  Result<AppServerTurnOutput> conclude(const Json& params) const;

  std::string thread_id_;
  std::optional<std::string> turn_id_;
  ProgressSink progress_;
  const SecretFilter& secrets_;
  bool has_started_ = false;
  // By thread, and by the id of the command or turn.
  std::set<std::pair<std::string, std::string>> running_work_;
  CompletedItems items_;
  BoundedText delta_text_;
  std::optional<std::string> last_error_;
  std::optional<Result<AppServerTurnOutput>> result_;
};

}  // namespace orvana
