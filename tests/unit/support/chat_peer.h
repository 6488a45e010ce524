#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "base/queue.h"
#include "base/task_group.h"
#include "remote_channel/platform.h"
#include "remote_channel/reconnect.h"
#include "support/results.h"
#include "support/scratch_directory.h"
#include "support/stand_in.h"
#include "support/waiting.h"

namespace orvana {

// Short to wait out, but not so short that a busy machine is taken for a silent peer.
inline const SocketTimeouts kShortTimeouts{.shortest_ping = Duration(50),
                                           .grace = Duration(1500),
                                           .handshake = Duration(1500),
                                           .backoff = Backoff(Duration(5))};

// A stand-in for Feishu or QQ, and a host that holds its credentials and records a loop's states.
class ChatPeer final : public ChannelHost {
 public:
  // `fates` says what becomes of each connection in turn.
  ChatPeer(const std::string& platform, std::vector<std::string> fates)
      : peer_("chat_peer.js", arguments(platform, std::move(fates))) {
    store_.change([&](PersistedRemoteConfig& config) {
      config.feishu.app_id = config.qq.app_id = string_member(peer_.greeting(), "appId");
      config.feishu.app_secret = config.qq.app_secret =
          string_member(peer_.greeting(), "appSecret");
    });
  }

  const Product& product() const { return product_; }

  // Runs the loop until it has reported `count` states and then nothing for `quiet`. A state with
  // an error is given as that error.
  std::vector<std::string> states_of(ChannelLoop& loop, size_t count, Duration quiet = {}) {
    TaskGroup run;
    run.spawn([&](std::stop_token stop) { loop.run(*this, stop); });
    std::vector<std::string> states;
    while (states.size() < count) states.push_back(must(states_.pop({}, patiently())));
    if (const auto more = states_.pop({}, deadline_after(quiet))) states.push_back(*more);
    return states;
  }

  RemoteStore& store() override { return store_; }
  NetworkSettings network() const override { return {.ca_file = product_.ca_file}; }
  void set_channel_state(ChannelRuntimeState state, std::optional<std::string> error) override {
    states_.push(error.value_or(std::string(enum_name(state))));
  }
  void push_log(LogDirection, std::string_view, std::string_view) override {}
  void receive(InboundMessage, Responder) override {}
  RemoteBridge& bridge() override { throw std::logic_error("there is no bridge"); }
  Result<BridgeRuntimeContext> runtime_context() override { return BridgeRuntimeContext{}; }
  void answer(std::unique_ptr<RemoteRequest>, Responder) override {}

 private:
  std::vector<std::string> arguments(const std::string& platform, std::vector<std::string> fates) {
    fates.insert(fates.begin(), {scratch_.path(), platform});
    return fates;
  }

  ScratchDirectory scratch_;
  StandIn peer_;
  const Product product_ = must(load_product(peer_.greeting().at("product").dump()));
  FileSystem files_;
  SecretFilter secrets_{"sk-"};
  RemoteStore store_{files_, product_, scratch_ / "remote-channels.json", secrets_};
  Queue<std::string> states_;
};

}  // namespace orvana
