/*
 * Packs small tar archives with Python and unpacks them into an emptied directory, checking the
 * good case under every single fault, then escapes, collisions and size limits. Each regular file
 * holds its own entry name, so its content tells which entry it came from.
 */
#include "updater/archive.h"

#include "os/run_program.h"
#include "support/faulty_file_system.h"
#include "support/results.h"
#include "support/scratch_directory.h"
#include "support/waiting.h"

namespace orvana {
namespace {

using testing::HasSubstr;
using Entries = std::vector<std::string>;

// Entries are "directory/", "link -> target", "hard link => target", "pipe|", or a file that holds
// its own name and has every permission.
std::string pack(Entries entries) {
  // The "w|gz" mode writes a stream without seeking, which a pipe requires. The mode 0o6777
  // includes the setuid and setgid bits, so that a test can see them dropped.
  const char* script = R"(
import io, sys, tarfile
with tarfile.open(fileobj=sys.stdout.buffer, mode="w|gz") as archive:
  for text in sys.argv[1:]:
    entry, data = tarfile.TarInfo(text), text.encode()
    entry.mode = 0o6777
    if " -> " in text: entry.type, (entry.name, entry.linkname) = tarfile.SYMTYPE, text.split(" -> ")
    elif " => " in text: entry.type, (entry.name, entry.linkname) = tarfile.LNKTYPE, text.split(" => ")
    elif text.endswith("/"): entry.type = tarfile.DIRTYPE
    elif text.endswith("|"): entry.type = tarfile.FIFOTYPE
    else: entry.size = len(data)
    archive.addfile(entry, io.BytesIO(data)))";
  // After "-c" and the script, Python hands the remaining arguments on as `sys.argv[1:]`, which
  // are the entries.
  entries.insert(entries.begin(), {"-c", script});
  return must(run_program({.program = "python3", .arguments = entries}, {}, patiently())).output;
}

class ArchiveTest : public testing::Test {
 protected:
  // The output directory is reset through a plain FileSystem, so these steps neither fail nor use
  // up a number of the fault counter in `files_`.
  Result<Path> unpack(const std::string& package, uint64_t max_bytes = 1000) {
    must(FileSystem().remove_all(scratch_ / "out"));
    must(FileSystem().create_directories(scratch_ / "out"));
    return unpack_update(files_, package, scratch_ / "out", max_bytes, {});
  }

  ScratchDirectory scratch_;
  FaultyFileSystem files_;
};

TEST_F(ArchiveTest, BundleComesOutWholeOrTheFailureIsTold) {
  // The links come before the file they lead to, so unpacking has to accept targets that do not
  // exist yet.
  const std::string package = pack({"./", "./A.app/", "A.app/bin/说明 -> ../Current/说明",
                                    "A.app/Current -> Versions/1", "A.app/Versions/1/说明"});
  for (size_t number = 0;; ++number) {
    files_.fail_operation(number);
    const auto item = unpack(package);
    // Success must coincide with no fault having fired, so a swallowed error fails the test. The
    // assertion also ends a loop that would otherwise go on for ever.
    ASSERT_EQ(item.has_value(), !files_.has_failed()) << message_of(item);
    if (!item) continue;
    EXPECT_EQ(*item, scratch_ / "out/A.app");
    // Reading this path follows two links, first `bin/说明` and then `Current`, to the one real
    // file.
    EXPECT_EQ(scratch_.read("out/A.app/bin/说明"), "A.app/Versions/1/说明");
    EXPECT_EQ(scratch_.permissions("out/A.app/Versions/1/说明"), 0755);
    break;
  }
}

TEST_F(ArchiveTest, NothingLeavesTheOneItem) {
  const std::string outside = scratch_ / "outside";
  // Two cases look harmless. `A/d/link -> ../../A` leaves the item and comes back, and is still
  // refused. `A/link -> d/up/..` reads as `A/d` by its text, but `d/up` leads to `A`, so following
  // it ends above the item.
  for (const Entries& entries : std::vector<Entries>{{"A/x", "B/x"},
                                                     {"A/../../outside"},
                                                     {outside},
                                                     {"."},
                                                     {"A -> B"},
                                                     {"A/link -> " + outside},
                                                     {"A/link -> .."},
                                                     {"A/d/link -> ../../A"},
                                                     {"A/d/up -> ..", "A/link -> d/up/.."},
                                                     {"A/hard => " + outside},
                                                     {"A/pipe|"}}) {
    EXPECT_THAT(message_of(unpack(pack(entries))), HasSubstr("不安全的条目")) << entries.back();
  }
  // Nor does an entry go through a link, or take the place of another.
  for (const Entries& entries : std::vector<Entries>{
           {"A/d/up -> ..", "A/d/up/link -> ../.."}, {"A/link -> x", "A/link"}, {"A/x", "A/x"}}) {
    // The text is the system's message for EEXIST.
    EXPECT_THAT(message_of(unpack(pack(entries))), HasSubstr("File exists")) << entries.back();
  }
  // Neither `outside` nor anything else may have appeared beside the output directory.
  EXPECT_THAT(must(files_.list(scratch_.path())), testing::ElementsAre("out"));
}

TEST_F(ArchiveTest, EmptyDamagedAndSwollenArchivesAreRefused) {
  // The archive does have an entry, but only the root itself, which is no item.
  EXPECT_EQ(message_of(unpack(pack({"./"}))), "更新包是空的");
  EXPECT_THAT(message_of(unpack("no archive")), HasSubstr("更新包已损坏"));
  // Each file holds 5 bytes and would fit alone; together they make 10, one over the limit, so the
  // sizes are added up.
  EXPECT_THAT(message_of(unpack(pack({"A/123", "A/456"}), 9)), HasSubstr("过大"));
}

}  // namespace
}  // namespace orvana
