/*
 * Exercises two gates: which commands a page in a given window may call, and which addresses the
 * opener accepts. may_call turns check_command_access into yes or no, so the first test can vary
 * command and window on the local page while the second varies the page. The opener test compares
 * the whole refusal text, which repeats the address as given.
 */
#include "manifest/access.h"

#include "support/results.h"

namespace orvana {
namespace {

bool may_call(std::string_view command, std::string_view page, std::string_view window = "main") {
  return check_command_access(command, {window, Url::parse(page).ok()}).has_value();
}

constexpr char kLocal[] = "orvana://localhost/?mode=diagnostics";

TEST(AccessTest, TheLocalPageGetsOnlyTheListedShellCommandsAndOnlyInTheMainWindow) {
  for (const char* command : {"plugin:window|title", "plugin:event|listen", "plugin:tray|new"}) {
    EXPECT_TRUE(may_call(command, kLocal)) << command;
    EXPECT_FALSE(may_call(command, kLocal, "other")) << command;
  }
  // The last four are malformed. A match by prefix, by substring or by the last piece would let
  // some of them through.
  for (const char* command :
       {"plugin:window|close", "plugin:window|set_title", "plugin:opener|open_path",
        "plugin:process|restart", "plugin:updater|check", "plugin:webview|print",
        "plugin:", "plugin:window|", "plugin:window|theme title", "plugin:window|close|title"}) {
    EXPECT_FALSE(may_call(command, kLocal)) << command;
  }
  // A command without the "plugin:" prefix is not tied to the main window.
  EXPECT_TRUE(may_call("get_launcher_state", kLocal, "other"));
}

TEST(AccessTest, NoOtherPageGetsAnyCommand) {
  // The window may show the first two, but any server on this machine can answer for the second.
  for (const char* page :
       {"about:blank", "http://orvana.localhost/", "orvana://elsewhere/", "orvana://localhost:1/",
        "blob:orvana://localhost/1", "https://localhost/", "not an address"}) {
    EXPECT_FALSE(may_call("get_launcher_state", page)) << page;
    EXPECT_FALSE(may_call("plugin:event|listen", page)) << page;
  }
}

TEST(AccessTest, TheOpenerTakesOnlyWebMailAndTelephoneAddresses) {
  for (const char* url : {"https://a.test", "http://a.test", "mailto:a@b.test", "tel:110"}) {
    EXPECT_TRUE(check_opener_scope(url)) << url;
  }
  for (const char* url : {"file:///bin/sh", "/bin/sh", "javascript:1", "https://", "-https://a"}) {
    EXPECT_EQ(message_of(check_opener_scope(url)), fmt::format("Not allowed to open url {}", url));
  }
}

}  // namespace
}  // namespace orvana
