/*
 * Reduces a JSON event to the chat, sender and text of a message, or to nothing. Broken JSON and
 * missing members turn into null or empty values on the way, so the checks on types and needed
 * members also turn down a malformed event.
 */
#include "remote_feishu/events.h"

#include <algorithm>

#include "base/json.h"
#include "base/text.h"

namespace orvana {
namespace {

// Each key takes a pass over the text.
constexpr size_t kMaxMentions = 256;
// A longer key is skipped, as are those past the count, and its placeholder stays in the text.
constexpr size_t kMaxKeyBytes = 64;

std::string without_mentions(std::string text, const Json& mentions) {
  std::vector<std::string> keys;
  for (const Json& mention : mentions) {
    std::string key = string_member(mention, "key").value_or("");
    if (key.size() <= kMaxKeyBytes && keys.size() < kMaxMentions) keys.push_back(std::move(key));
  }
  // "@_user_1" is the beginning of "@_user_10".
  std::ranges::sort(keys, std::greater(), &std::string::size);
  // With the shorter key first, "@_user_10" would leave a stray "0" behind.
  for (const std::string& key : keys) text = replace_all(text, key, "");
  return text;
}

}  // namespace

std::optional<FeishuInboundMsg> parse_feishu_event_payload(std::string_view payload) {
  const Json envelope = parse_json(payload).value_or(Json());
  const Json& header = member_or_null(envelope, "header");
  const Json& sender = member_or_null(member_or_null(envelope, "event"), "sender");
  const Json& message = member_or_null(member_or_null(envelope, "event"), "message");
  // Messages sent by apps are dropped, which keeps bots from answering one another.
  if (string_member(header, "event_type") != "im.message.receive_v1" ||
      string_member(sender, "sender_type") == "app" ||
      string_member(message, "message_type") != "text") {
    return std::nullopt;
  }
  // `content` is a string holding JSON of its own, hence the second parse.
  const Json content = parse_json(string_member(message, "content").value_or("")).value_or(Json());
  // A message of nothing but mentions is blank once they are gone, and is ignored.
  const auto text = trimmed_or_none(without_mentions(string_member(content, "text").value_or(""),
                                                     elements_of(message, "mentions")));
  const auto open_id = text_member(member_or_null(sender, "sender_id"), {"open_id"});
  const auto chat_id = text_member(message, {"chat_id"});
  if (!text || !open_id || !chat_id) return std::nullopt;
  return FeishuInboundMsg{*chat_id, *open_id, *text, string_member(header, "event_id")};
}

}  // namespace orvana
