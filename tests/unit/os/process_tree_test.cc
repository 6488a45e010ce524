#include "os/process_tree.h"

#include "support/results.h"
#include "support/waiting.h"

namespace orvana {
namespace {

// Returns once the script has printed its first line.
ProcessTree start(const std::string& script) {
  ProcessTree tree = must(ProcessTree::spawn({.program = "sh",
                                              .arguments = {"-c", script},
                                              .input = Stream::kPipe,
                                              .output = Stream::kPipe}));
  must(tree.root().output().read_line(100, {}, patiently()));
  return tree;
}

TEST(ProcessTreeTest, KillReachesWhatLeftTheSessionButNoStranger) {
  for (const char* script : {
           // Each can be traced in one way only: by its parent, its session, or its environment.
           "env -i setsid sh -c 'echo; exec sleep 100' & wait",
           "env -i setsid sh -c '(sleep 100 &); echo; exec sleep 100' & wait",
           "(setsid sh -c 'sleep 100 & echo' &); read line",
           // This one makes no use of its time to tidy up.
           "setsid sh -c 'trap \"\" TERM; echo; while :; do sleep 100; done' & wait",
       }) {
    SCOPED_TRACE(script);
    ProcessTree tree = start(script);
    ProcessTree stranger = start("echo; cat");
    EXPECT_TRUE(tree.has_detached_process());
    EXPECT_FALSE(stranger.has_detached_process());

    tree.kill();
    // The pipe stays open for as long as any of the tree lives.
    EXPECT_EQ(message_of(tree.root().output().read_some({}, patiently())), "对方已关闭");
    stranger.root().input().close();
    EXPECT_TRUE(must(stranger.root().wait({}, patiently())).is_success());
  }
}

}  // namespace
}  // namespace orvana
