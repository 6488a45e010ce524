/*
 * Writes, reads and removes files in a scratch directory and then looks at the names, contents and
 * modes left there. The file system under test can be told to fail at an operation, chosen by its
 * number or by the `should_fail` hook. A hook that returns false only watches.
 */
#include "base/atomic_files.h"

#include <sys/stat.h>

#include "support/faulty_file_system.h"
#include "support/results.h"
#include "support/scratch_directory.h"

namespace orvana {
namespace {

using testing::ElementsAre;
using testing::Pair;
using testing::StartsWith;

class AtomicFilesTest : public testing::Test {
 protected:
  ScratchDirectory scratch_;
  FaultyFileSystem files_;
};

TEST_F(AtomicFilesTest, AtomicWriteCreatesParentsAndKeepsTheOldMode) {
  // The byte 0xFF is not valid UTF-8, so the name must be handled as plain bytes.
  const Path path = scratch_ / "a/b/\xFF.json";
  must(atomic_write_bytes_with_mode(files_, path, "secret", Access::kOwnerOnly));
  EXPECT_EQ(scratch_.permissions(path), 0600);
  EXPECT_EQ(scratch_.permissions("a"), 0700);
  EXPECT_EQ(scratch_.permissions("a/b"), 0700);
  // A rename brings the new file's own mode with it. The old 0600 has to be carried over, or a
  // default write would open a private file to others.
  must(atomic_write_bytes_with_mode(files_, path, "public", Access::kDefault));
  EXPECT_EQ(scratch_.permissions(path), 0600);
  EXPECT_THAT(scratch_.files(), ElementsAre(Pair("a/b/\xFF.json", "public")));

  // With a umask of 0 the system takes no bits away, so 0700 and 0600 must have been asked for,
  // and a default file shows its full 0666. The umask belongs to the whole process and is put back
  // before the checks.
  const mode_t umask = ::umask(0);
  must(atomic_write_bytes_with_mode(files_, scratch_ / "c/d/e", "secret", Access::kOwnerOnly));
  must(atomic_write_bytes_with_mode(files_, scratch_ / "c/f", "public", Access::kDefault));
  ::umask(umask);
  EXPECT_EQ(scratch_.permissions("c"), 0700);
  EXPECT_EQ(scratch_.permissions("c/d/e"), 0600);
  EXPECT_EQ(scratch_.permissions("c/f"), 0666);
}

TEST_F(AtomicFilesTest, SecretIsPrivateFromItsCreationAndItsRenameIsFlushed) {
  std::vector<std::string> operations;
  files_.should_fail = [&](std::string_view operation, const Path&) {
    operations.emplace_back(operation);
    // Modes are checked between the steps too: a file present when an operation is announced,
    // under whatever name, must already be private.
    for (const auto& [name, bytes] : scratch_.files()) EXPECT_EQ(scratch_.permissions(name), 0600);
    return false;
  };
  must(atomic_write_bytes_with_mode(files_, scratch_ / "auth.json", "key", Access::kOwnerOnly));
  // The bytes must be written before the rename shows them under the final name, and the directory
  // is flushed last because the rename is what that flush makes durable.
  EXPECT_THAT(operations, ElementsAre("create_directories", "write", "rename", "sync_directory"));
}

// A failure leaves the old file, and an answer of success a new one, which a failed flush of its
// directory does not undo but only notes.
TEST_F(AtomicFilesTest, AnyFailureLeavesOneWholeFileAndTheAnswerSaysWhich) {
  for (const Access access : {Access::kOwnerOnly, Access::kDefault}) {
    // Fails operation 0, then 1 and so on, until a round ends without reaching the one that should
    // fail. A step added to the write is thus covered as well.
    for (size_t operation = 0;; ++operation) {
      scratch_.write("file", "old");
      files_.fail_operation(operation);
      const auto written = atomic_write_bytes_with_mode(files_, scratch_ / "file", "new", access);
      // The listing must match exactly, so a temporary file left behind fails it too.
      EXPECT_THAT(scratch_.files(), ElementsAre(Pair("file", written ? "new" : "old")));
      EXPECT_EQ(written && !written->unflushed, !files_.has_failed());
      if (written && written->unflushed) {
        EXPECT_THAT(*written->unflushed, StartsWith("同步目录失败 ("));
      }
      if (!files_.has_failed()) break;
    }
  }
}

TEST_F(AtomicFilesTest, RemovalWhoseDirectoryCannotBeFlushedIsMadeAndNoted) {
  scratch_.write("file", "old");
  files_.should_fail = [](std::string_view operation, const Path&) {
    return operation == "sync_directory";
  };
  // `{}` in place of the bytes asks for removal. A failed flush is no error, so `must` passes.
  const Written removed =
      must(write_or_remove_file(files_, scratch_ / "file", {}, Access::kDefault));
  EXPECT_TRUE(removed.unflushed);
  EXPECT_TRUE(scratch_.files().empty());
}

TEST_F(AtomicFilesTest, OptionalReadTellsMissingFromEmptyAndFromWhatIsNoFile) {
  scratch_.write("empty", "");
  std::filesystem::create_symlink("nowhere", scratch_ / "dangling");
  ::mkfifo((scratch_ / "fifo").c_str(), 0600);

  EXPECT_EQ(must(read_optional_file(files_, scratch_ / "empty")), "");
  EXPECT_EQ(must(read_optional_file(files_, scratch_ / "missing")), std::nullopt);
  // Status follows the link, and its target does not exist.
  EXPECT_EQ(must(read_optional_file(files_, scratch_ / "dangling")), std::nullopt);
  EXPECT_THAT(message_of(read_optional_file(files_, scratch_ / "fifo")),
              StartsWith("路径不是普通文件："));
  // Opening a FIFO to read normally blocks until a writer comes, and there is none here.
  EXPECT_FALSE(files_.read(scratch_ / "fifo"));
  // The length 7 keeps the NUL and the `x`. A C call would stop at the NUL and find the existing
  // `empty`.
  EXPECT_THAT(message_of(read_optional_file(files_, scratch_ / std::string("empty\0x", 7))),
              StartsWith("读取文件状态失败 ("));
}

TEST_F(AtomicFilesTest, RemovalTakesOnlyRegularFiles) {
  scratch_.write("directory/file", "x");
  const auto remove = [&](const char* name) {
    return message_of(write_or_remove_file(files_, scratch_ / name, {}, Access::kDefault));
  };
  EXPECT_THAT(remove("directory"), StartsWith("路径不是普通文件："));
  // Removing what is already gone succeeds, so a removal can be repeated.
  EXPECT_EQ(remove("missing"), "ok");
  EXPECT_EQ(remove("directory/file"), "ok");
  EXPECT_TRUE(scratch_.files().empty());
}

}  // namespace
}  // namespace orvana
