#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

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
    const BridgeContextProvider& context;
  };

  ChannelRun(Surroundings manager, Line line, NetworkSettings network, std::stop_token stop)
      : manager_(manager), line_(line), network_(std::move(network)), stop_(std::move(stop)) {}

  RemoteStore& store() override { return manager_.store; }
  NetworkSettings network() const override { return network_; }
  void set_channel_state(ChannelRuntimeState state, std::optional<std::string> error) override;
  void push_log(LogDirection direction, std::string_view peer, std::string_view summary) override;
  void receive(InboundMessage message, Responder respond) override;
  RemoteBridge& bridge() override { return manager_.bridge; }
  BridgeRuntimeContext runtime_context() override { return manager_.context(); }
  void answer(std::unique_ptr<RemoteRequest> request, Responder respond) override;

 private:
  // Null when the run is stopped first. Dropping it gives the place back.
  std::shared_ptr<void> wait_for_stranger_place();

  const Surroundings manager_;
  const Line line_;
  const NetworkSettings network_;
  const std::stop_token stop_;

  std::mutex mutex_;
  std::condition_variable_any place_freed_;
  size_t stranger_replies_ = 0;
};

}  // namespace orvana
