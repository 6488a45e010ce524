#include "app/crash_reloads.h"

#include <vector>

#include <gtest/gtest.h>

namespace orvana {
namespace {

using namespace std::chrono_literals;

TEST(CrashReloadsTest, AFewCrashesAreReloadedButNotOneAfterAnotherWithoutEnd) {
  const std::pair<std::vector<std::chrono::milliseconds>, std::vector<bool>> cases[] = {
      // Crashes now and then are each reloaded.
      {{0s, 30s, 90s, 200s, 500s}, {true, true, true, true, true}},
      // A page that crashes as soon as it is loaded is given three tries.
      {{0ms, 150ms, 300ms, 450ms, 600ms, 59s}, {true, true, true, false, false, false}},
      // Each reload makes room for another a minute after it.
      {{0s, 1s, 2s, 3s, 60s, 60500ms, 61s}, {true, true, true, false, true, false, true}},
  };
  for (const auto& [crashes, reloaded] : cases) {
    CrashReloads reloads;
    const auto start = std::chrono::steady_clock::now();
    std::vector<bool> answers;
    for (const auto crash : crashes) answers.push_back(reloads.reload_at(start + crash));
    EXPECT_EQ(answers, reloaded);
  }
}

TEST(CrashReloadsTest, PastTheLimitTheNoticeShowsOnceAndIsNotReloadedAfterItsOwnCrash) {
  using enum AfterCrash;
  const std::pair<std::vector<std::pair<std::chrono::milliseconds, bool>>, std::vector<AfterCrash>>
      cases[] = {
          // The fourth crash in a minute leaves the notice, and so does a fifth while the page
          // that the user loaded again from it is shown.
          {{{0ms, false}, {1s, false}, {2s, false}, {3s, false}, {9s, false}},
           {kReload, kReload, kReload, kStoppedPage, kStoppedPage}},
          // The notice's own process crashes: nothing more is started.
          {{{0ms, false}, {1s, false}, {2s, false}, {3s, false}, {4s, true}, {5s, true}},
           {kReload, kReload, kReload, kStoppedPage, kNothing, kNothing}},
          // A minute on, there are reloads again, even for the notice.
          {{{0ms, false}, {1s, false}, {2s, false}, {3s, false}, {61s, true}},
           {kReload, kReload, kReload, kStoppedPage, kReload}},
      };
  for (const auto& [crashes, answers] : cases) {
    CrashReloads reloads;
    const auto start = std::chrono::steady_clock::now();
    std::vector<AfterCrash> given;
    for (const auto& [crash, notice] : crashes)
      given.push_back(reloads.after_crash(start + crash, notice));
    EXPECT_EQ(given, answers);
  }
}

}  // namespace
}  // namespace orvana
