#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/http.h"
#include "remote_bridge/bridge.h"
#include "remote_types/overview.h"
#include "remote_types/store.h"

namespace orvana {

// The manager, as one run of one channel sees it. It lasts until the run and every task that was
// started through it have ended. Any thread may call.
class ChannelHost {
 public:
  // Runs the request and sends its reply. It goes on after the run; `stop` is the application's
  // exit.
  using Responder = std::function<void(RemoteRequest& request, std::stop_token stop)>;

  virtual ~ChannelHost() = default;

  virtual RemoteStore& store() = 0;
  // As they were when the run started.
  virtual NetworkSettings network() const = 0;

  // Ignored once the run has been told to stop.
  virtual void set_channel_state(ChannelRuntimeState state,
                                 std::optional<std::string> error = {}) = 0;
  // The page shows the line, so it must hold no secret. `peer` is masked already, or "-". A
  // message or a reply is cut to 60 characters here.
  virtual void push_log(LogDirection direction, std::string_view peer,
                        std::string_view summary) = 0;

  // Logs a chat message and puts it through the pairing gate; if it gets an answer, `respond` runs
  // as a task. The loop calls this in the order of arrival. A stranger's answer is dropped while
  // too many are waiting to be sent.
  virtual void receive(InboundMessage message, Responder respond) = 0;

  // For the hub, whose tasks pass no gate.
  virtual RemoteBridge& bridge() = 0;
  virtual Result<BridgeRuntimeContext> runtime_context() = 0;
  virtual void answer(std::unique_ptr<RemoteRequest> request, Responder respond) = 0;
};

}  // namespace orvana
