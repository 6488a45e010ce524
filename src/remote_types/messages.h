#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.h"
#include "remote_types/settings.h"

// What passes between a channel and the bridge.

namespace orvana {

// Where a message came from: a chat on one of the platforms, in their order, or a task of the cloud
// hub, which passes no pairing gate.
enum class MessageOrigin { kWeChat, kFeishu, kQq, kHub };

constexpr auto enum_names(MessageOrigin) {
  return std::array<std::string_view, 4>{"wechat", "feishu", "qq", "hub"};
}

constexpr MessageOrigin origin_of(RemoteChannelKind kind) {
  return static_cast<MessageOrigin>(kind);
}

// Nothing for the hub.
constexpr std::optional<RemoteChannelKind> platform_of(MessageOrigin origin) {
  if (origin == MessageOrigin::kHub) return std::nullopt;
  return static_cast<RemoteChannelKind>(origin);
}

static_assert(platform_of(origin_of(RemoteChannelKind::kQq)) == RemoteChannelKind::kQq);

struct InboundMessage {
  // Where replies go: a user, a chat or a group.
  std::string conversation_id;
  std::string sender_id;
  std::string text;
  // What the platform wants back with a reply.
  std::optional<std::string> context_token;
  MessageOrigin origin;
};

inline constexpr size_t kMaxAttachmentBytes = 20 << 20;
// Of one reply: the rest are named to the phone by their number.
inline constexpr size_t kMaxReplyAttachments = 20;

// A file that has passed the workspace's guard, which is read and checked again as it is sent.
struct OutboundAttachment {
  Path path;
  std::string file_name;
  bool is_image = false;
};

struct RemoteTurnResponse {
  static RemoteTurnResponse text_only(std::string text) { return {.text = std::move(text)}; }

  std::string text;
  std::vector<OutboundAttachment> attachments;
  // Of a preview that this request published.
  std::optional<std::string> preview_url;
};

struct BridgeProgressEvent {
  // A line about what is going on, or the next piece of the reply.
  enum class Kind { kStatus, kDelta };

  static BridgeProgressEvent status(std::string text) { return {Kind::kStatus, std::move(text)}; }
  static BridgeProgressEvent delta(std::string text) { return {Kind::kDelta, std::move(text)}; }

  Kind kind;
  std::string text;
};

// Called one event at a time, only while its request runs, and must not block.
using ProgressSink = std::function<void(BridgeProgressEvent)>;

}  // namespace orvana
