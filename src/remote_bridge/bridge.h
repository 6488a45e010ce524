#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "remote_bridge/context.h"
#include "remote_bridge/request.h"
#include "remote_bridge/session.h"
#include "remote_types/store.h"
#include "task_activity/task_activity.h"

namespace orvana {

struct BridgeState;

// Turns chat messages into replies. Any thread may call, and nothing here waits for a turn. A
// chat's requests run in the order in which they were handed in. It must outlive them.
class RemoteBridge {
 public:
  RemoteBridge(CodexContext& codex, RemoteStore& store, TaskActivity& task_activity,
               std::string app_version);
  ~RemoteBridge();

  // Applies the pairing gate. Null when the message is not to be answered at all. What goes wrong
  // on the desktop's side, which the chat is not told, goes to `log_error`.
  std::unique_ptr<RemoteRequest> handle_inbound_rich(
      InboundMessage message, const BridgeContextProvider& context,
      const std::function<void(std::string_view summary)>& log_error);
  // The hub is trusted like a paired user. A context that could not be had is the answer.
  std::unique_ptr<RemoteRequest> execute_hub_task(std::string session_id, std::string_view prompt,
                                                  Result<BridgeRuntimeContext> context);

  // False when no turn is running in that session.
  bool cancel_running_task(const std::string& session_key);

  std::optional<std::string> resolve_cached_cli_path(
      const std::optional<std::string>& custom_app_path);
  bool is_app_server_warm() const;

 private:
  std::unique_ptr<BridgeState> state_;
};

}  // namespace orvana
