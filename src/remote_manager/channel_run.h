#pragma once

#include <memory>

#include "base/task_group.h"
#include "remote_channel/host.h"
#include "remote_manager/reply_senders.h"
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
    // For replies that are sent with few threads, which may still start until `sending` ends.
    TaskGroup& senders;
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
  // Anyone can write to a bot. A flood must neither use up threads and memory nor hold up its
  // owner.
  static constexpr size_t kStrangerSenders = 4;
  static constexpr size_t kMaxWaitingStrangerReplies = 256;
  // The owner's quick answers are never dropped: while this many are owed, the line reads on only
  // once one has been sent.
  static constexpr size_t kOwnerSenders = 4;
  static constexpr size_t kMaxOwedOwnerReplies = 32;

  const Surroundings manager_;
  const Line line_;
  const NetworkSettings network_;
  const std::stop_token stop_;
  ReplySenders stranger_replies_{kStrangerSenders, stop_};
  ReplySenders owner_replies_{kOwnerSenders};
  OwedReplies owed_{kMaxOwedOwnerReplies};
};

}  // namespace orvana
