/*
 * Checks how a raw page message becomes a command call and which callers are given an address. A
 * message goes through receive_page_message to Echo, whose reply comes back as JSON text for the
 * test to compare.
 */
#include "shell/page_bridge.h"

#include "support/results.h"

namespace orvana {
namespace {

// Answers every call with the address that it was told the call came from.
class Echo : public WindowDelegate {
  bool allow_navigation(std::string_view, NavigationCause) override { return false; }
  void new_window_requested(std::string_view, NavigationCause) override {}
  void menu_item_chosen(std::string_view) override {}
  void page_replaced() override {}
  void page_crashed() override {}
  void call(std::optional<Url> page, CommandCall call) override {
    call.reply(RawJson{page ? to_json_text(page->href()) : "null"});
  }
};

std::string reply_to(std::string_view shown, std::string_view message) {
  Echo echo;
  std::string reply;
  // The callback writes to a local by reference, so the reply must arrive before this call
  // returns.
  receive_page_message(echo, Url::parse(shown).ok(), message,
                       [&](std::string text) { reply = std::move(text); });
  return reply;
}

TEST(PageBridgeTest, ACallHasAnOriginOnlyWhenItsSenderIsTheDocumentShown) {
  const auto from = [](std::string sender) { return sender + "\n{\"command\":\"x\"}"; };
  EXPECT_EQ(reply_to("orvana://localhost/", from("orvana://localhost/#a")),
            R"({"ok":"orvana://localhost/"})");
  // The two addresses need not be equal as text. The reply carries the one shown, index.html
  // included, and not the one that the sender gave.
  EXPECT_EQ(reply_to("orvana://localhost/index.html", from("orvana://localhost")),
            R"({"ok":"orvana://localhost/index.html"})");
  EXPECT_EQ(reply_to("orvana://localhost/", from("https://site.test/")), R"({"ok":null})");
  EXPECT_EQ(reply_to("https://site.test/", from("orvana://localhost/")), R"({"ok":null})");
  EXPECT_EQ(reply_to("", from("orvana://localhost/")), R"({"ok":null})");
}

TEST(PageBridgeTest, AMalformedMessageIsAnswered) {
  // The last message is valid JSON after its sender line, but it names no command.
  for (const char* message : {"", "orvana://localhost/\n", "orvana://localhost/\n{}"}) {
    EXPECT_THAT(reply_to("orvana://localhost/", message),
                testing::StartsWith(R"({"error":"invalid call: )"));
  }
}

}  // namespace
}  // namespace orvana
