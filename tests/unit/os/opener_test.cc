/*
 * Puts a shell script in the place of `xdg-open` and checks what reaches it. The fixture points
 * PATH at a scratch directory, so the opener finds only what `install` has written there. The
 * script reports through a file named `record`, which the tests poll, since opening does not wait
 * for the handler to finish.
 */
#include "os/opener.h"

#include "support/environment.h"
#include "support/results.h"
#include "support/scratch_directory.h"
#include "support/waiting.h"

namespace orvana {
namespace {

class OpenerTest : public testing::Test {
 protected:
  OpenerTest() { environment_.set("PATH", scratch_.path()); }

  // The script runs in the scratch directory.
  void install(std::string_view script) {
    scratch_.write("xdg-open",
                   fmt::format("#!/bin/sh\nPATH=/usr/bin:/bin\ncd \"${{0%/*}}\"\n{}\n", script));
    must(FileSystem().set_permissions(scratch_ / "xdg-open", 0700));
  }
  bool comes_to_record(std::string_view text) {
    return eventually([&] { return scratch_.read("record") == text; });
  }

  ScratchDirectory scratch_;
  ScopedEnvironment environment_;
  Opener opener_;
};

TEST_F(OpenerTest, TargetIsOneArgumentThatCannotBeAnOption) {
  install(R"(printf '[%s]' "$@" > record)");
  must(opener_.open_url(must(Url::parse("HTTPS://a.test/x y?$(z)"))));
  EXPECT_TRUE(comes_to_record("[https://a.test/x%20y?$(z)]"));
  must(opener_.open_path("/home/li/我的 目录"));
  EXPECT_TRUE(comes_to_record("[/home/li/我的 目录]"));
  EXPECT_EQ(message_of(opener_.open_path("--help")), "not an absolute path: --help");
}

TEST_F(OpenerTest, HandlerIsNeitherAwaitedNorEnded) {
  // `go` is written only after `open_path` has returned, so an opener that waited would never see
  // the loop end. The loop also ends when the script itself is gone, lest it outlive a failed
  // test.
  install("while [ -e xdg-open ] && [ ! -e go ]; do sleep 0.01; done; printf alive > record");
  must(opener_.open_path("/"));
  scratch_.write("go", "");
  EXPECT_TRUE(comes_to_record("alive"));
}

TEST_F(OpenerTest, MissingOrFailingProgramIsAnError) {
  EXPECT_EQ(message_of(opener_.open_path("/")), "xdg-open: No such file or directory");
  install("exit 3");
  // On a busy machine a failure can come too late to be noticed.
  EXPECT_TRUE(
      eventually([&] { return message_of(opener_.open_path("/")) == "xdg-open: exit status 3"; }));
}

}  // namespace
}  // namespace orvana
