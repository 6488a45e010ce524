#pragma once

#include <memory>
#include <stop_token>

#include "remote_types/messages.h"

namespace orvana {

// A message that will be answered. It already has its place among its chat's requests and counts
// as a running task, until it has run or is dropped.
class RemoteRequest {
 public:
  virtual ~RemoteRequest() = default;

  // False when the answer goes to a stranger.
  virtual bool is_authorized() const = 0;
  // Whether it goes to a model, so that the chat should show that work is going on.
  virtual bool shows_progress() const = 0;

  // Blocks until there is a reply; every failure is one. Call it once. A channel that shows no
  // progress passes an empty sink. `stop` is the application's exit.
  virtual RemoteTurnResponse run(const ProgressSink& progress, std::stop_token stop) = 0;
};

}  // namespace orvana
