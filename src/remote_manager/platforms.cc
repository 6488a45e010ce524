/*
 * Builds the chat platforms and the hub runner that RemoteManager owns and runs.
 */
#include "remote_manager/platforms.h"

#include "remote_feishu/platform.h"
#include "remote_hub/runner.h"
#include "remote_qq/platform.h"
#include "remote_wechat/platform.h"

namespace orvana {

RemotePlatforms make_remote_platforms(const CodexContext& codex, const std::string& app_version) {
  // Filled by position and indexed by enum value in RemoteManager::platform, so a swapped pair
  // would compile and run the wrong platform.
  return {.chats = {std::make_unique<WeChatPlatform>(codex),
                    std::make_unique<FeishuPlatform>(codex.product),
                    std::make_unique<QqPlatform>(codex.product)},
          .hub = std::make_unique<HubRunner>(codex, app_version)};
}

}  // namespace orvana
