#pragma once

#include <string>

#include "codex_config/context.h"
#include "remote_channel/platform.h"

namespace orvana {

// This computer's side of the cloud hub. It announces itself with the relay key, and runs the hub's
// tasks as it would a paired user's messages.
class HubRunner final : public ChannelLoop {
 public:
  HubRunner(const CodexContext& codex, std::string app_version)
      : codex_(codex), app_version_(std::move(app_version)) {}

  void run(ChannelHost& host, std::stop_token stop) override;

 private:
  const CodexContext& codex_;
  const std::string app_version_;
};

}  // namespace orvana
