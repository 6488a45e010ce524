#include "updater/self_update.h"

#include "support/faulty_file_system.h"
#include "support/results.h"
#include "support/scratch_directory.h"
#include "support/stand_in.h"
#include "support/waiting.h"

namespace orvana {
namespace {

using testing::HasSubstr;

const std::string kProgram = "Orvana.app/Contents/MacOS/orvana";
// Names the feed's version, as a program of this machine does.
const std::string kNewProgram = "#!/bin/sh\necho 99.0.0\n";

class SelfUpdateTest : public testing::Test {
 protected:
  // The feed offers 99.0.0 and the running version is given as 1.0.0, so there is an update to
  // store. It is stored under the lock of the pending state.
  SelfUpdateTest() {
    installed_.write(kProgram, "old");
    *must(pending_.lock()) =
        must(find_update(context_.settings, told("update_feed_url"), "1.0.0", {}));
  }

  std::string told(const char* key) const { return feed_.greeting().at(key); }
  Result<bool> install() { return install_pending_update(context_, report_, {}); }

  // What the new program does once it is up, in the process that it was handed over to.
  void finish_as_the_new_program() {
    // A plain file system keeps a hook still armed in `files_` from disturbing this half.
    FileSystem plain;
    auto update = HandedOverUpdate::find(plain, journal_.path(), installed_ / kProgram);
    ASSERT_TRUE(update);
    // Before `finish`, the new program lies at a place of its own, while `executable` names the
    // path it is to take over.
    EXPECT_EQ(installed_.read(update->program()), kNewProgram);
    EXPECT_EQ(update->executable(), installed_ / kProgram);
    must(update->finish());
    // The whole tree is compared, so a leftover of the old program or of the preparation would
    // show.
    EXPECT_EQ(installed_.files(), (std::map<std::string, std::string>{{kProgram, kNewProgram}}));
    EXPECT_THAT(must(plain.list(journal_.path())), testing::IsEmpty());
  }

  // The order of the members matters: `feed_` is started with the path of `keys_`, and `context_`
  // calls `told`, which reads the greeting of `feed_`.
  ScratchDirectory keys_;
  StandIn feed_{"update_peer.js", {keys_.path(), kProgram, kNewProgram}};
  ScratchDirectory installed_;
  ScratchDirectory journal_;
  FaultyFileSystem files_;
  TaskActivity activity_;
  PendingUpdateState pending_;
  std::mutex installing_;
  const SelfUpdateContext context_{.files = files_,
                                   .task_activity = activity_,
                                   .pending = pending_,
                                   .installing = installing_,
                                   .journal = journal_.path(),
                                   .settings = {.patience = kPatience},
                                   .public_key = told("update_public_key"),
                                   .executable = installed_ / kProgram};
  // Not const, so that a test can put in its own reporter before it calls `install`.
  ProgressReporter report_ = [](const InstallProgress&) {};
};

TEST_F(SelfUpdateTest, TasksAndTheUpdateKeepEachOtherOut) {
  TaskGuard first = must(activity_.begin_task());
  TaskGuard second = must(activity_.begin_task());
  first.reset();
  EXPECT_EQ(activity_.active_tasks(), 1);
  // With a task still running, the install succeeds with the value false rather than failing, and
  // leaves the program alone.
  EXPECT_FALSE(must(install()));
  EXPECT_EQ(installed_.read(kProgram), "old");

  second.reset();
  // The download holds no task back; the swap does.
  report_ = [&](const InstallProgress& progress) {
    // The guard of a task that is admitted here is a temporary and ends with the statement, so the
    // probe itself does not hold up the update.
    EXPECT_EQ(activity_.begin_task().has_value(), progress.stage == InstallStage::kDownloading);
  };
  EXPECT_TRUE(must(install()));
  // The old program stays in place until the new one is up.
  EXPECT_EQ(installed_.read(kProgram), "old");
  // The restart is still to come.
  EXPECT_THAT(message_of(activity_.begin_task()), HasSubstr("启动器正在更新并重启"));
  finish_as_the_new_program();
}

TEST_F(SelfUpdateTest, AFailedWriteNamesItsPlaceAndItsCause) {
  const Path location = installed_.path();
  // Nothing is downloaded for a place that cannot be written.
  report_ = [](const InstallProgress&) { ADD_FAILURE() << "a download began"; };
  for (const auto& [failing, expected] : {
           std::pair{journal_.path(), fmt::format("记录工作目录失败 ({}", journal_.path())},
           std::pair{location, fmt::format("无法写入安装位置 ({}): 磁盘读写错误", location)},
       }) {
    // Only operations directly inside the chosen directory fail. The first round stops at the
    // journal; the second gets past it and fails at the install location.
    files_.should_fail = [&](std::string_view, const Path& path) {
      return path.parent_path() == failing;
    };
    const std::string message = message_of(install());
    EXPECT_THAT(message, HasSubstr(expected));
    // The character belongs to the Chinese word for permission, and an I/O error must not be
    // reported as a lack of permission.
    EXPECT_THAT(message, testing::Not(HasSubstr("权"))) << message;
  }
}

TEST_F(SelfUpdateTest, AnyOneFailureKeepsTheOldProgramAndAdmitsTasksAgain) {
  const auto before = installed_.files();
  // The very first operation is tried apart from the loop, to check its message too; the loop
  // therefore starts at 1.
  files_.fail_operation(0);
  EXPECT_THAT(message_of(install()), HasSubstr("记录工作目录失败"));
  // The comma arms the next fault before each attempt. The loop ends at the first number that is
  // beyond the operations of a successful install.
  for (size_t number = 1; files_.fail_operation(number), !install(); ++number) {
    // Without this, a failure with some other cause would repeat for every number.
    ASSERT_TRUE(files_.has_failed());
    EXPECT_EQ(installed_.files(), before);
    // The update's hold on tasks must be gone after a failure. The new task's guard is dropped at
    // once, leaving the next attempt free to run.
    EXPECT_TRUE(activity_.begin_task());
  }
  finish_as_the_new_program();
}

}  // namespace
}  // namespace orvana
