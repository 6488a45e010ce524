/*
 * Checks on a hand-moved clock when a meter of arriving bytes finds a transfer too slow. Body
 * wraps the meter: waits() lets time count and then adds the bytes, while reader_takes() moves the
 * clock with the meter paused, so that time is left out. The last test drives the meter itself, to
 * leave out begin() or the rate.
 */
#include "net/least_rate.h"

#include <gtest/gtest.h>

namespace orvana {
namespace {

using std::chrono::seconds;

constexpr uint64_t kKiB = 1024;
constexpr LeastRate kLeast = {60 * kKiB, seconds(60)};

// A transfer as the meter sees it, on a clock that moves only when told.
class Body {
 public:
  Body() { meter_.begin(); }

  // Waits this long for the body, and then these bytes arrive.
  Body& waits(Duration time, uint64_t bytes = 0) {
    meter_.resume();
    now_ += time;
    meter_.add(bytes);
    meter_.pause();
    return *this;
  }
  // The reader is busy elsewhere.
  Body& reader_takes(Duration time) {
    now_ += time;
    return *this;
  }
  bool holds() const { return meter_.holds(); }
  Duration time_to_judge() const { return meter_.time_to_judge(); }

 private:
  // Declared before meter_, whose clock reads it through `this`; a Body must therefore stay where
  // it was made.
  Instant now_;
  LeastRateMeter meter_{kLeast, [this] { return now_; }};
};

TEST(LeastRateMeterTest, EveryWindowOfWaitingMustBringTheLeastBytes) {
  struct Case {
    const char* name;
    std::function<void(Body&)> run;
    bool holds;
  };
  const std::vector<Case> cases = {
      {"a steady body",
       [](Body& b) {
         for (int i = 0; i < 600; ++i) b.waits(seconds(1), kKiB);
       },
       true},
      {"a quick start, then a trickle",
       [](Body& b) {
         // Just 4 bytes follow in the next 110 seconds, so the window that begins after the first
         // piece fails despite the 64 KiB before it.
         b.waits(seconds(1), 64 * kKiB);
         for (int i = 0; i < 110; ++i) b.waits(seconds(1), i % 30 == 0 ? 1 : 0);
       },
       false},
      {"enough only across two windows that begin at the start",
       [](Body& b) { b.waits(seconds(59), 30 * kKiB).waits(seconds(2), 30 * kKiB); }, false},
      {"bursts that fill every window",
       [](Body& b) {
         for (int i = 0; i < 30; ++i) b.waits(seconds(20), 30 * kKiB);
       },
       true},
      {"a long silence after enough",
       [](Body& b) { b.waits(seconds(1), kLeast.bytes).waits(seconds(61)); }, false},
      {"a reader that takes minutes between reads",
       [](Body& b) {
         for (int i = 0; i < 10; ++i) b.waits(seconds(10), 10 * kKiB).reader_takes(seconds(300));
       },
       true},
      {"waits that add up across reads",
       [](Body& b) {
         for (int i = 0; i < 7; ++i) b.waits(seconds(10), kKiB).reader_takes(seconds(1));
       },
       false},
  };
  for (const Case& c : cases) {
    Body body;
    c.run(body);
    EXPECT_EQ(body.holds(), c.holds) << c.name;
  }
}

TEST(LeastRateMeterTest, TellsHowLongAWaitMayLastBeforeItIsJudged) {
  Body body;
  EXPECT_EQ(body.time_to_judge(), seconds(60));
  // The pieces come at 10 and 20 seconds. The window from 10 has 40 of its 60 KiB and ends at 70,
  // which is 50 seconds away.
  body.waits(seconds(10), 40 * kKiB).waits(seconds(10), 40 * kKiB);
  // The window that begins after the first piece holds too little once it has lasted.
  EXPECT_EQ(body.time_to_judge(), seconds(50));
  body.reader_takes(seconds(100));
  EXPECT_EQ(body.time_to_judge(), seconds(50));
  // A window is judged the moment it is over, and the time left is then zero, not negative.
  body.waits(seconds(50));
  EXPECT_FALSE(body.holds());
  EXPECT_EQ(body.time_to_judge(), Duration::zero());
}

TEST(LeastRateMeterTest, NothingIsJudgedBeforeTheBodyOrWithoutALeastRate) {
  Instant now;
  LeastRateMeter waiting_for_head(kLeast, [&] { return now; });
  // Without begin(), an hour that brings no byte says nothing about the body, which has not
  // started.
  waiting_for_head.resume();
  now += std::chrono::hours(1);
  EXPECT_TRUE(waiting_for_head.holds());
  EXPECT_EQ(waiting_for_head.time_to_judge(), Duration::max());

  LeastRateMeter without({}, [&] { return now; });
  without.begin();
  without.resume();
  now += std::chrono::hours(1);
  EXPECT_TRUE(without.holds());
}

}  // namespace
}  // namespace orvana
