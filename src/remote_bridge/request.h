#pragma once

#include <functional>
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
  // Whether it is only a fixed answer, which may be dropped while too many wait to be sent: a
  // stranger's, or one that turns a message away.
  virtual bool is_spare() const { return !is_authorized(); }
  // Whether it may take long, as a turn does, and so needs a thread of its own to run. Others are
  // quick answers, which a few senders can share.
  virtual bool runs_long() const { return false; }

  // Calls `start` once the request can run without waiting for its chat's earlier requests: at
  // once, or later on the thread of one of those. A request that waits holds no thread. Call it
  // once, before `run`. `start` is dropped, uncalled, when the bridge goes first.
  virtual void when_ready(std::function<void()> start) { start(); }

  // Blocks until there is a reply; every failure is one. Call it once. A channel that shows no
  // progress passes an empty sink. `stop` is the application's exit.
  virtual RemoteTurnResponse run(const ProgressSink& progress, std::stop_token stop) = 0;
};

}  // namespace orvana
