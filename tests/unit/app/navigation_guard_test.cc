/*
 * Checks with tables of URLs whether a navigation stays in the window, whether it opens the
 * browser, and where the diagnostics page is. Targets are parsed before they are judged, so
 * different spellings of one origin count as the same. A failed row of the first two tables prints
 * its target.
 */
#include "app/navigation_guard.h"

#include <tuple>

#include "support/results.h"

namespace orvana {
namespace {

// Text that does not parse gives nullopt. The tables dereference their targets, so each of those
// must parse.
std::optional<Url> url(std::string_view text) {
  return Url::parse(text).ok();
}

TEST(NavigationGuardTest, OnlyTheLocalPageAndTheActiveOriginStayInTheWindow) {
  const std::pair<const char*, bool> cases[] = {
      {"orvana://localhost/any", true},
      {"https://orvana.localhost/", true},
      {"about:blank", true},
      {"blob:https://elsewhere.test/1", true},
      {"https://LINE.test:443/other?x#y", true},
      {"http://line.test/", false},
      {"https://line.test:8443/", false},
      {"https://line.test.evil.test/", false},
      {"https://line.test@evil.test/", false},
      {"https://evil.test\\@line.test/", false},
      {"ftp://orvana.localhost/", false},
      {"file:///etc/passwd", false},
      {"data:text/html,x", false},
  };
  for (const auto& [target, allowed] : cases) {
    EXPECT_EQ(
        should_allow_navigation(*url(target), url("orvana://localhost/"), url("https://line.test")),
        allowed)
        << target;
  }
  // The same address was allowed above; without an active origin it is refused.
  EXPECT_FALSE(should_allow_navigation(*url("https://line.test"), std::nullopt, std::nullopt));
  // A blank page may be shown, but it is not the launcher's page even if the launcher's URL is
  // blank too.
  EXPECT_FALSE(is_local_launcher_url(*url("about:blank"), url("about:blank")));
}

TEST(NavigationGuardTest, OnlyALinkOrFormThatTheUserFollowsOpensTheBrowser) {
  using enum NavigationKind;
  // `kOther` opens the browser only with both flags set: a gesture alone or a new window alone is
  // not enough.
  const std::tuple<const char*, NavigationCause, bool> cases[] = {
      {"https://elsewhere.test/", {kLink, true}, true},
      {"http://elsewhere.test/", {kForm, true}, true},
      // A frame, an object or a script: markup and scripts start them, and never with a gesture.
      {"https://elsewhere.test/", {kOther, false}, false},
      {"https://elsewhere.test/", {kLink, false}, false},
      {"https://elsewhere.test/", {kForm, false}, false},
      // While a click is being handled, a script may also make a frame, which is no link; but
      // only the page's window asks for a new one.
      {"https://elsewhere.test/", {kOther, true}, false},
      {"https://elsewhere.test/", {kOther, true, true}, true},
      {"https://elsewhere.test/", {kOther, false, true}, false},
      {"https://elsewhere.test/", {kBackForward, true}, false},
      {"https://elsewhere.test/", {kReload, true}, false},
      // The browser takes nothing but the web.
      {"mailto:someone@elsewhere.test", {kLink, true}, false},
      {"file:///etc/passwd", {kLink, true}, false},
      {"javascript:alert(1)", {kLink, true}, false},
  };
  for (const auto& [target, cause, opened] : cases) {
    EXPECT_EQ(should_open_in_browser(*url(target), cause), opened)
        << target << " " << static_cast<int>(cause.kind) << cause.user_gesture << cause.new_window;
  }
}

TEST(NavigationGuardTest, DiagnosticsAreOnTheLocalPageWhereverThatIsServed) {
  const auto development = url("http://localhost:1420/index.html#a");
  const std::pair<std::optional<Url>, const char*> cases[] = {
      {resolve_local_launcher_url(false, development, false, true), "orvana://localhost"},
      {resolve_local_launcher_url(true, development, false, false), "http://localhost:1420"},
      {resolve_local_launcher_url(true, url("about:blank"), true, true),
       "https://orvana.localhost"},
      {url("about:blank"), "orvana://localhost"},
      {url("data:text/html,x"), "orvana://localhost"},
      {std::nullopt, "orvana://localhost"},
  };
  for (const auto& [launcher_url, origin] : cases) {
    EXPECT_EQ(build_diagnostics_url(launcher_url).href(),
              fmt::format("{}/?mode=diagnostics", origin));
  }
}

}  // namespace
}  // namespace orvana
