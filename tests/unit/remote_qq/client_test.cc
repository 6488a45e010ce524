#include "remote_qq/client.h"

#include "support/results.h"

namespace orvana {
namespace {

TEST(QqDispatchTest, TakesOnlyCompleteMessages) {
  struct Case {
    const char* type;
    const char* change;
    const char* expected;
  };
  const char* const direct = "C2C_MESSAGE_CREATE";
  const char* const group = "GROUP_AT_MESSAGE_CREATE";
  const Case cases[] = {
      {direct, "{}", "c2c:u u m hi"},
      {group, "{}", "group:g member m hi"},
      {direct, R"({"author": {"user_openid": null}})", "c2c:plain plain m hi"},
      {direct, R"({"author": {"user_openid": 5}})", ""},
      {direct, R"({"content": "  "})", ""},
      {direct, R"({"id": null})", ""},
      {direct, "[]", ""},
      {group, R"({"group_openid": null})", ""},
      {"c2c_message_create", "{}", ""},
  };
  for (const auto& [type, change, expected] : cases) {
    Json data = must(parse_json(R"({"id": "m", "content": " hi ", "group_openid": "g",
        "author": {"id": "plain", "user_openid": " u ", "member_openid": "member"}})"));
    data.merge_patch(must(parse_json(change)));
    const auto read = parse_qq_dispatch_event(type, data);
    EXPECT_EQ(read ? fmt::format("{} {} {} {}", read->peer_id, read->sender_id, read->msg_id,
                                 read->content)
                   : "",
              expected)
        << type << change;
  }
}

}  // namespace
}  // namespace orvana
