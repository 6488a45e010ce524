#include "remote_qq/platform.h"

#include "support/chat_peer.h"

namespace orvana {
namespace {

using testing::ElementsAre;

constexpr std::string_view kLost = "QQ 网关连接断开，正在重连...";

TEST(QqPlatformTest, LeavesAStalledHandshakeAndASilentPeerButKeepsOneThatAnswers) {
  ChatPeer peer("qq", {"stall", "mute"});
  QqPlatform platform(peer.product(), kShortTimeouts);
  EXPECT_THAT(peer.states_of(platform, 4, 2 * kShortTimeouts.grace),
              ElementsAre("QQ Gateway WebSocket 连接失败: " + error_text(WaitError::kTimedOut),
                          "connected", kLost, "connected"));
}

// A revoked token that was used again would cost another connection.
TEST(QqPlatformTest, DropsATokenThatTheGatewayRefused) {
  for (const char* refusal : {"invalid-session", "close-4004"}) {
    ChatPeer peer("qq", {refusal});
    QqPlatform platform(peer.product(), kShortTimeouts);
    EXPECT_THAT(peer.states_of(platform, 2), ElementsAre(kLost, "connected")) << refusal;
  }
}

}  // namespace
}  // namespace orvana
