/*
 * Exercises the two ends of one pipe, each owned by its own wrapper, under deadlines, stops and
 * closing. Reads and writes that should succeed get a patient deadline. Those meant to block get a
 * short one or a stop, and the error message tells which of the two ended them.
 */
#include "os/pipe.h"

#include <sys/resource.h>

#include "support/results.h"
#include "support/waiting.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

class PipeTest : public testing::Test {
 protected:
  void write(std::string_view bytes) { must(writer_.write(bytes, {}, patiently())); }
  std::string next_line() { return must(reader_.read_line(8, {}, patiently())); }

  Pipe pipe_ = must(Pipe::create());
  PipeReader reader_{std::move(pipe_.read_end)};
  PipeWriter writer_{std::move(pipe_.write_end)};
  // Far more than a Linux pipe holds by default (64 KiB), so writing it blocks until somebody
  // reads.
  const std::string flood_ = std::string(2'000'000, 'x');
};

TEST_F(PipeTest, LinesAreCutToTheLimitAndTheLastNeedsNoLineFeed) {
  // The flood needs a reader while it is written, so writing takes a thread of its own. The limit
  // of 8 leaves eight of its two million bytes, and the next read starts at `last`.
  const std::jthread writing([&] {
    write("one\n\n" + flood_ + "\nlast");
    writer_.close();
  });
  for (const char* line : {"one", "", "xxxxxxxx", "last"}) EXPECT_EQ(next_line(), line);
  EXPECT_EQ(message_of(reader_.read_line(8, {}, patiently())), "对方已关闭");
}

TEST_F(PipeTest, InterruptedReadLosesNothing) {
  // No line feed has come yet, so the first two reads fail, yet `be` and `g` must stay with the
  // reader for `begun`. `rest` arrives in the same write as the line's end and must not be dropped
  // with it.
  write("be");
  EXPECT_EQ(message_of(reader_.read_line(8, {}, deadline_after(20ms))), "操作超时");
  write("g");
  const StopSoon soon;
  EXPECT_EQ(message_of(reader_.read_line(8, soon.token(), kNoDeadline)), "操作已取消");
  write("un\nrest");
  EXPECT_EQ(next_line(), "begun");
  EXPECT_EQ(must(reader_.read_some({}, patiently())), "rest");
}

TEST_F(PipeTest, BlockedWriteEndsByDeadlineStopOrTheReadersLeaving) {
  EXPECT_EQ(message_of(writer_.write(flood_, {}, deadline_after(20ms))), "操作超时");
  const StopSoon soon;
  EXPECT_EQ(message_of(writer_.write(flood_, soon.token(), kNoDeadline)), "操作已取消");
  reader_ = PipeReader();
  EXPECT_EQ(message_of(writer_.write(flood_, {}, patiently())), "对方已关闭");
}

TEST_F(PipeTest, RunningOutOfDescriptorsIsNotTheEndOfTheInput) {
  rlimit usual{};
  ::getrlimit(RLIMIT_NOFILE, &usual);
  // With a soft limit of 3 no descriptor from 3 upwards can be opened, while those already open go
  // on working. The hard limit stays as it was, so the soft one can be raised again.
  const rlimit exhausted{3, usual.rlim_max};
  ::setrlimit(RLIMIT_NOFILE, &exhausted);
  const auto read = reader_.read_some({}, deadline_after(20ms));
  ::setrlimit(RLIMIT_NOFILE, &usual);
  EXPECT_EQ(message_of(read), "操作超时");
}

}  // namespace
}  // namespace orvana
