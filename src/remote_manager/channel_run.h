#pragma once

#include <deque>
#include <memory>

#include "base/task_group.h"
#include "remote_channel/host.h"
#include "remote_manager/status_board.h"

namespace orvana {

// One run of one line, from its start to the end of the last reply that it owes.
class ChannelRun final : public ChannelHost, public std::enable_shared_from_this<ChannelRun> {
 public:
  // The manager's parts, which outlive every run.
  struct Surroundings {
    RemoteStore& store;
    RemoteBridge& bridge;
    StatusBoard& board;
    TaskGroup& tasks;
    // The application's exit, and the end of the sends that may follow it.
    std::stop_token exit;
    std::stop_token sending;
    const BridgeContextProvider& context;
    const SecretFilter& secrets;
  };

  ChannelRun(Surroundings manager, Line line, NetworkSettings network, std::stop_token stop)
      : manager_(manager), line_(line), network_(std::move(network)), stop_(std::move(stop)) {}

  RemoteStore& store() override { return manager_.store; }
  NetworkSettings network() const override { return network_; }
  void set_channel_state(ChannelRuntimeState state, std::optional<std::string> error) override;
  void push_log(LogDirection direction, std::string_view peer, std::string_view summary) override;
  void receive(InboundMessage message, Responder respond) override;
  RemoteBridge& bridge() override { return manager_.bridge; }
  Result<BridgeRuntimeContext> runtime_context() override { return manager_.context(); }
  void answer(std::unique_ptr<RemoteRequest> request, Responder respond) override;

 private:
  struct StrangerReplies {
    std::deque<TaskGroup::Task> waiting;
    size_t senders = 0;
  };

  void answer_stranger(TaskGroup::Task reply);
  // Empty when none is waiting, and the caller then no longer counts as a sender.
  TaskGroup::Task next_stranger_reply();

  const Surroundings manager_;
  const Line line_;
  const NetworkSettings network_;
  const std::stop_token stop_;
  Guarded<StrangerReplies> stranger_replies_{"stranger replies poisoned"};
};

}  // namespace orvana
