#include "remote_wechat/client.h"

#include "support/results.h"

namespace orvana {
namespace {

Json json(std::string_view text) {
  return must(parse_json(text));
}

TEST(WeChatUpdates, KeepOnlyTheTextsOfUsers) {
  const WeChatUpdates updates = parse_wechat_updates_json(json(R"({"msgs": [
    {"from_user_id": " a ", "message_id": 18446744073709551615, "context_token": " c ",
     "item_list": [{"type": 1, "text_item": {"text": "one"}}, 7,
                   {"type": 3, "text_item": {"text": "voice"}},
                   {"type": 1, "text_item": {"text": " two "}}]},
    {"from_user_id": "b", "message_type": "2", "message_id": "", "msg_id": 5,
     "item_list": [{"type": 1, "text_item": {"text": "three"}}]},
    {"from_user_id": "bot", "message_type": 2,
     "item_list": [{"type": 1, "text_item": {"text": "echo"}}]},
    {"from_user_id": " ", "item_list": [{"type": 1, "text_item": {"text": "nobody"}}]},
    {"from_user_id": "c", "item_list": [{"type": 2}]}, {"from_user_id": "d", "item_list": 1}, null
  ], "get_updates_buf": "", "longpolling_timeout_ms": -1})"));
  EXPECT_THAT(updates.msgs,
              testing::ElementsAre(testing::FieldsAre("a", "one\ntwo", "18446744073709551615", "c"),
                                   testing::FieldsAre("b", "three", std::nullopt, std::nullopt)));
  EXPECT_EQ(updates.get_updates_buf, std::nullopt);
  EXPECT_EQ(updates.longpolling_timeout_ms, std::nullopt);
}

TEST(WeChatUpdates, TellAnExpiredLoginFromOtherRefusals) {
  const std::tuple<const char*, int64_t, bool> cases[] = {
      {R"({"ret": -14})", -14, true},
      {R"({"errcode": 0, "ret": -14})", -14, true},
      {R"({"errcode": 5, "ret": -14})", -14, true},
      {R"({"errcode": -14, "ret": 5})", -14, true},
      {R"({"errcode": 7, "ret": 3})", 7, false},
      {R"({"errcode": 0, "ret": 3})", 3, false},
      {R"({"ret": 9, "errmsg": "Session EXPIRED"})", 9, true},
      {R"({"errcode": "401", "ret": 401})", 401, true},
      {R"({"errcode": "x", "ret": 0})", -1, false},
      {R"({"ret": " -14 "})", -14, true},
      {R"({"ret": "-1"})", -1, false},
      {R"({"ret": "0"})", 0, false},
      {R"({"ret": 1.5})", -1, false},
      {R"({"ret": 9223372036854775808})", -1, false},
      {R"({"errcode": 0, "ret": null})", 0, false},
      {"[]", 0, false}};
  for (const auto& [reply, code, is_expired] : cases) {
    const WeChatUpdates updates = parse_wechat_updates_json(json(reply));
    EXPECT_EQ(updates.errcode, code) << reply;
    EXPECT_EQ(is_wechat_auth_expired(updates.errcode, updates.errmsg), is_expired) << reply;
  }
}

}  // namespace
}  // namespace orvana
