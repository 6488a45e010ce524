#include "remote_feishu/events.h"

#include "base/json.h"
#include "support/results.h"

namespace orvana {
namespace {

TEST(FeishuEventTest, TakesOnlyAPersonsTextAndRemovesItsMentions) {
  const Json event = must(parse_json(R"({
    "header": {"event_type": "im.message.receive_v1"},
    "event": {
      "sender": {"sender_type": "user", "sender_id": {"open_id": "ou"}},
      "message": {"message_type": "text", "chat_id": "oc", "content": "{\"text\": \" hi \"}",
                  "mentions": [{"key": "@_user_1"}, {"key": ""}, 3, {"key": "@_user_10"}]}}})"));
  const char* const content = "/event/message/content";
  const std::tuple<const char*, Json, const char*> cases[] = {
      {"/header/event_id", "e", "hi"},
      {content, R"({"text": "@_user_10 go @_user_1"})", "go"},
      {content, R"({"text": "@_user_1 "})", ""},
      {content, "not json", ""},
      {"/header/event_type", "im.chat.updated_v1", ""},
      {"/event/sender/sender_type", "app", ""},
      {"/event/sender/sender_id/open_id", " ", ""},
      {"/event/message/message_type", "image", ""},
      {"/event/message/chat_id", 5, ""},
      {"/event", Json::array(), ""},
  };
  for (const auto& [place, value, expected] : cases) {
    Json changed = event;
    changed[Json::json_pointer(place)] = value;
    const auto message = parse_feishu_event_payload(changed.dump());
    EXPECT_EQ(message ? message->text : "", expected) << place << value;
  }
}

}  // namespace
}  // namespace orvana
