/*
 * Starts real programs, mostly short shell scripts, and checks what they receive, how their
 * streams and their end are reported, and which processes survive the ChildProcess object. shell()
 * pipes the three streams, so a script that reads its input waits until the test writes or closes
 * it; output_of() pipes the output and reads it to the end. Several tests take the closing of a
 * pipe as proof, since it stays open while a process still holds its writing end.
 */
#include "os/child_process.h"

#include <csignal>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#include "support/environment.h"
#include "support/results.h"
#include "support/scratch_directory.h"
#include "support/waiting.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;

ChildProcess shell(const std::string& script) {
  return must(ChildProcess::spawn({.program = "sh",
                                   .arguments = {"-c", script},
                                   .input = Stream::kPipe,
                                   .output = Stream::kPipe,
                                   .errors = Stream::kPipe}));
}

std::string read_all(PipeReader& reader) {
  // Ends on a closed pipe and on a passed deadline alike, with what has come so far.
  std::string text;
  while (const auto more = reader.read_some({}, patiently())) text += *more;
  return text;
}

std::string output_of(ProcessOptions options) {
  options.output = Stream::kPipe;
  // The child is a temporary that lives until read_all() has returned; dropped earlier, it could
  // be ended before its output is complete.
  return read_all(must(ChildProcess::spawn(options)).output());
}

// Signal 0 just asks whether the process exists. A zombie still does, so true also means that the
// child has been reaped.
bool is_gone(pid_t id) {
  return ::kill(id, 0) != 0;
}

TEST(ChildProcessTest, GetsItsArgumentsEnvironmentAndDirectoryAsGiven) {
  EXPECT_EQ(output_of({.program = "printf", .arguments = {"[%s]", "a b", "", "$HOME;*", "'中\n"}}),
            "[a b][][$HOME;*]['中\n]");

  ScopedEnvironment environment;
  for (const char* name : {"KEPT", "CHANGED", "REMOVED"}) environment.set(name, "old");
  // The empty optional unsets REMOVED, for which printenv prints nothing, while ADDED is set but
  // empty and gives the blank last line.
  EXPECT_EQ(output_of({.program = "printenv",
                       .arguments = {"KEPT", "CHANGED", "REMOVED", "ADDED"},
                       .environment = {{"CHANGED", "a=b"}, {"REMOVED", {}}, {"ADDED", ""}}}),
            "old\na=b\n\n");

  const ScratchDirectory scratch;
  scratch.write("here", "");
  EXPECT_EQ(output_of({.program = "ls", .directory = scratch.path()}), "here\n");
}

TEST(ChildProcessTest, WhatCannotStartIsAnError) {
  const std::string cut("a\0b", 3);
  const std::pair<ProcessOptions, std::errc> cases[] = {
      {{.program = "orvana-no-such-program"}, std::errc::no_such_file_or_directory},
      {{.program = "true", .directory = "/no/such/place"}, std::errc::no_such_file_or_directory},
      {{.program = "/dev/null"}, std::errc::permission_denied},
      {{.program = "true", .arguments = {cut}}, std::errc::invalid_argument},
      {{.program = "true", .environment = {{"NAME", cut}}}, std::errc::invalid_argument},
  };
  for (const auto& [options, error] : cases) {
    EXPECT_EQ(message_of(ChildProcess::spawn(options)), make_error_code(error).message());
  }
}

TEST(ChildProcessTest, ATiedChildStartsAsAnyOtherAndAllItStartedEndsWithItsThread) {
  const ScratchDirectory scratch;
  scratch.write("text", "echo ran\n");
  // Executable but without a "#!" line, the file fails to run, where execvp would go on to try it
  // with sh.
  ASSERT_EQ(::chmod((scratch / "text").c_str(), 0755), 0);
  // A file that the system cannot run is not handed to a shell.
  EXPECT_EQ(
      message_of(ChildProcess::spawn({.program = scratch / "text", .ends_with_this_thread = true})),
      make_error_code(std::errc::executable_format_error).message());
  EXPECT_EQ(output_of({.program = "/bin/sh",
                       .arguments = {"-c", "pwd; id -u; echo \"$0\" \"$1\"", "x", "a b"},
                       .directory = scratch.path(),
                       .ends_with_this_thread = true}),
            fmt::format("{}\n{}\nx a b\n", scratch.path().native(), ::geteuid()));

  // The pipe closes once every process that holds it has ended, a detached one too.
  std::optional<ChildProcess> child;
  // `child` outlives the thread, so what ends the processes is the end of the thread and not the
  // destructor. setsid takes one sleep out of the process group, beyond the reach of a signal to
  // the group.
  std::thread([&] {
    child.emplace(
        must(ChildProcess::spawn({.program = "/bin/sh",
                                  .arguments = {"-c", "setsid sleep 100 & exec sleep 100"},
                                  .output = Stream::kPipe,
                                  .ends_with_this_thread = true})));
  }).join();
  EXPECT_EQ(child->output().read_some({}, patiently()).error(), WaitError::kClosed);
}

TEST(ChildProcessTest, StreamsStayApartAndTheEndIsReported) {
  ChildProcess child = shell("cat; echo trouble >&2; exit 3");
  must(child.input().write("hello", {}, patiently()));
  child.input().close();
  EXPECT_EQ(read_all(child.output()), "hello");
  EXPECT_EQ(read_all(child.errors()), "trouble\n");
  EXPECT_EQ(must(child.wait({}, patiently())).code, 3);
  // The status is kept, so a second wait answers even with no time left.
  EXPECT_EQ(must(child.wait({}, deadline_after(0ms))).code, 3);
}

TEST(ChildProcessTest, WaitEndsByDeadlineStopOrKill) {
  ChildProcess child = shell("read line");
  EXPECT_EQ(message_of(child.wait({}, deadline_after(20ms))), "操作超时");
  const StopSoon soon;
  EXPECT_EQ(message_of(child.wait(soon.token(), kNoDeadline)), "操作已取消");
  child.kill();
  const ExitStatus status = must(child.wait({}, patiently()));
  EXPECT_EQ(status.signal, SIGKILL);
  EXPECT_FALSE(status.is_success());
}

TEST(ChildProcessTest, InheritsNeitherDescriptorsNorTheIgnoredSigpipe) {
  // F_DUPFD leaves close-on-exec unset, so the child would inherit this descriptor if nothing
  // closed it on the way.
  const Descriptor inheritable(::fcntl(STDERR_FILENO, F_DUPFD, 100));
  const std::string path = fmt::format("/dev/fd/{}", inheritable.get());
  ASSERT_TRUE(FileSystem().exists(path));
  EXPECT_EQ(must(shell("test -e " + path).wait({}, patiently())).code, 1);
  // A shell that started with SIGPIPE ignored would survive its own signal and exit with 0.
  EXPECT_EQ(must(shell("kill -PIPE $$").wait({}, patiently())).signal, SIGPIPE);
}

TEST(ChildProcessTest, DroppingEndsTheWholeGroupEvenAfterTheChildHasExited) {
  const auto open_descriptors = [] { return must(FileSystem().list("/dev/fd")).size(); };
  const size_t before = open_descriptors();
  for (const bool exits : {false, true}) {
    PipeReader output;
    pid_t id = 0;
    {
      ChildProcess child = shell(std::string("sleep 100 & echo started") + (exits ? "" : "; wait"));
      id = child.id();
      output = std::move(child.output());
      // "started" is printed after the sleep was put in the background, so the grandchild exists
      // before the child is dropped.
      must(output.read_line(100, {}, patiently()));
      if (exits) must(child.wait({}, patiently()));
    }
    EXPECT_TRUE(is_gone(id));
    // The pipe stays open for as long as the grandchild lives.
    EXPECT_EQ(message_of(output.read_some({}, patiently())), "对方已关闭");
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST(ChildProcessTest, ReleasedChildRunsOnAndLeavesNoZombie) {
  std::optional child = shell("cat");
  const pid_t id = child->id();
  PipeWriter input = std::move(child->input());
  PipeReader output = std::move(child->output());
  // From here on dropping the object must not end cat, which still has to echo a line and stops
  // when its input closes.
  std::move(*child).release();
  child.reset();

  must(input.write("alive\n", {}, patiently()));
  EXPECT_EQ(must(output.read_line(100, {}, patiently())), "alive");
  input.close();
  EXPECT_TRUE(eventually([&] { return is_gone(id); }));
}

}  // namespace
}  // namespace orvana
