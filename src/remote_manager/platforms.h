#pragma once

#include <array>
#include <memory>
#include <string>

#include "codex_config/context.h"
#include "remote_channel/platform.h"

namespace orvana {

struct RemotePlatforms {
  // In the order of `RemoteChannelKind`.
  std::array<std::unique_ptr<ChatPlatform>, kRemoteChannels.size()> chats;
  std::unique_ptr<ChannelLoop> hub;
};

// The four that the product speaks to.
RemotePlatforms make_remote_platforms(const CodexContext& codex, const std::string& app_version);

}  // namespace orvana
