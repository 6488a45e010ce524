/*
 * Raises real signals in the test process and reads them back as quit requests. What SIGHUP does
 * is set before `QuitSignals` is constructed, because an ignored hang-up is to stay ignored.
 */
#include "os/signals.h"

#include <csignal>

#include "support/results.h"
#include "support/waiting.h"

namespace orvana {
namespace {

TEST(QuitSignalsTest, EachSignalBecomesARequest) {
  std::signal(SIGHUP, SIG_DFL);
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    // Each round gets a new object, as a second signal to the same one ends the process.
    QuitSignals signals(must(Pipe::create()));
    std::raise(number);
    EXPECT_EQ(message_of(signals.wait({})), "ok");
  }
}

TEST(QuitSignalsTest, IgnoredHangUpStaysIgnored) {
  std::signal(SIGHUP, SIG_IGN);
  QuitSignals signals(must(Pipe::create()));
  std::raise(SIGHUP);
  const StopSoon soon;
  EXPECT_EQ(message_of(signals.wait(soon.token())), "操作已取消");
}

TEST(QuitSignalsDeathTest, SecondSignalEndsTheProcess) {
  const auto signal_twice = [] {
    const QuitSignals signals(must(Pipe::create()));
    std::raise(SIGTERM);
    // Reaches stderr only if the first signal was survived, so the expected output tells the two
    // signals apart.
    std::fputs("survived the first", stderr);
    std::raise(SIGTERM);
  };
  EXPECT_EXIT(signal_twice(), testing::KilledBySignal(SIGTERM), "survived the first");
}

}  // namespace
}  // namespace orvana
