/*
 * Sets HOME and the XDG variables and checks that find_user_directories() takes absolute values
 * alone and otherwise falls back to a folder below the home directory.
 */
#include "os/directories.h"

#include "support/environment.h"
#include "support/results.h"

namespace orvana {
namespace {

TEST(DirectoriesTest, OnlyAbsoluteVariablesCount) {
  ScopedEnvironment environment;
  environment.set("HOME", "/home/li");
  environment.set("XDG_CONFIG_HOME", "/settings");
  environment.set("XDG_CACHE_HOME", "relative");
  environment.set("XDG_DATA_HOME", std::nullopt);
  const UserDirectories found = find_user_directories();
  EXPECT_EQ(found.home, "/home/li");
  EXPECT_EQ(found.configuration, "/settings");
  EXPECT_EQ(found.cache, "/home/li/.cache");
  EXPECT_EQ(found.data, "/home/li/.local/share");

  // The fallback depends on the account that runs the test, so the results for an unset and a
  // relative HOME are compared with each other.
  environment.set("HOME", std::nullopt);
  const auto of_account = find_user_directories().home;
  environment.set("HOME", "relative");
  EXPECT_EQ(find_user_directories().home, of_account);
}

}  // namespace
}  // namespace orvana
