#include "app/navigation_guard.h"

#include "support/results.h"

namespace orvana {
namespace {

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
  EXPECT_FALSE(should_allow_navigation(*url("https://line.test"), std::nullopt, std::nullopt));
  EXPECT_FALSE(is_local_launcher_url(*url("about:blank"), url("about:blank")));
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
