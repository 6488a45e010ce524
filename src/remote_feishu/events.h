#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvana {

struct FeishuInboundMsg {
  std::string chat_id;
  std::string sender_open_id;
  // Without the placeholders of mentions.
  std::string text;
  std::optional<std::string> event_id;
};

// Nothing unless it is a text message from a person.
std::optional<FeishuInboundMsg> parse_feishu_event_payload(std::string_view payload);

}  // namespace orvana
