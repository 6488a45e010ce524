#include "remote_types/settings.h"

#include <utility>

#include "base/text.h"

namespace orvana {
namespace {

constexpr std::pair<std::string_view, std::string_view> kEffortAliases[] = {
    {"低", "low"},      {"极速", "low"}, {"中", "medium"},
    {"均衡", "medium"}, {"高", "high"},  {"深度", "high"},
};

bool is_set(const std::optional<std::string>& value) {
  return value && !is_blank(*value);
}

}  // namespace

std::string_view channel_label(RemoteChannelKind kind) {
  static constexpr std::string_view kLabels[] = {"微信", "飞书", "QQ"};
  return kLabels[std::to_underlying(kind)];
}

std::optional<RemoteReasoningEffort> RemoteReasoningEffort::parse(std::string_view text) {
  if (is_blank(text)) return std::nullopt;
  RemoteReasoningEffort effort;
  effort.text_ = trim(text);
  for (const auto& [alias, name] : kEffortAliases) {
    if (effort.text_ == alias) effort.text_ = name;
  }
  return effort;
}

Result<RemoteReasoningEffort> RemoteReasoningEffort::from_text(std::string_view text) {
  if (auto effort = parse(text)) return *std::move(effort);
  return fail("推理档位不能为空");
}

ChannelConfig& PersistedRemoteConfig::channel(RemoteChannelKind kind) {
  return const_cast<ChannelConfig&>(std::as_const(*this).channel(kind));
}

const ChannelConfig& PersistedRemoteConfig::channel(RemoteChannelKind kind) const {
  const ChannelConfig* const channels[] = {&wechat, &feishu, &qq};
  return *channels[std::to_underlying(kind)];
}

bool WeChatConfig::has_credentials() const {
  return is_set(bot_token);
}

bool FeishuConfig::has_credentials() const {
  return is_set(app_id) && is_set(app_secret);
}

bool QqConfig::has_credentials() const {
  return is_set(app_id) && is_set(app_secret);
}

bool PersistedRemoteConfig::has_credentials(RemoteChannelKind kind) const {
  switch (kind) {
    case RemoteChannelKind::kWeChat:
      return wechat.has_credentials();
    case RemoteChannelKind::kFeishu:
      return feishu.has_credentials();
    case RemoteChannelKind::kQq:
      return qq.has_credentials();
  }
  std::unreachable();
}

}  // namespace orvana
