#include "remote_feishu/platform.h"

#include "support/chat_peer.h"

namespace orvana {
namespace {

using testing::ElementsAre;

TEST(FeishuPlatformTest, LeavesAStalledHandshakeAndASilentPeerButKeepsOneThatAnswers) {
  ChatPeer peer("feishu", {"stall", "mute"});
  FeishuPlatform platform(peer.product(), kShortTimeouts);
  // Longer than the silence that is allowed with the stand-in's ping interval.
  const Duration quiet = std::chrono::seconds(5);
  EXPECT_THAT(peer.states_of(platform, 4, quiet),
              ElementsAre("飞书 WebSocket 握手失败: " + error_text(WaitError::kTimedOut),
                          "connected", "飞书长连接断开，正在自动重连...", "connected"));
}

}  // namespace
}  // namespace orvana
