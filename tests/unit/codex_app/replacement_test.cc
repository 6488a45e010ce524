/*
 * Makes each step of replacing an app bundle fail in turn and checks what is left on disk, first
 * at once and then after the cleanup that a next start makes. replace() begins a replacement, puts
 * the new bundle into its workspace and commits it. The notes in the journal connect the two
 * halves: finish_noted_workspaces learns from them what a run left behind, and it asks its
 * callback whether the noted process still runs.
 */
#include "codex_app/replacement.h"

#include "support/faulty_file_system.h"
#include "support/results.h"
#include "support/scratch_directory.h"

namespace orvana {
namespace {

using Files = std::map<std::string, std::string>;

// Exchanges as the platform does, through the fault hook, or answers as a file system that has no
// such step.
PathExchange exchange_for(FaultyFileSystem& files, bool supported) {
  // The function keeps a reference to `files`, which must outlive it.
  return [&files, supported](const Path& first, const Path& second) -> IoResult<> {
    if (!supported) return std::unexpected(std::error_code(EINVAL, std::system_category()));
    // The hook comes before the exchange, so a fault planted here leaves both paths untouched.
    TRY(files.before("exchange", second));
    return exchange_paths(first, second);
  };
}

Result<> replace(FaultyFileSystem& files, const ScratchDirectory& place, bool can_exchange) {
  Replacement replacement = TRY(Replacement::begin(files, place / "journal", place / "X.app",
                                                   exchange_for(files, can_exchange)));
  // The new bundle is written past the faulty file system, so this write is not among the
  // operations that can be made to fail.
  place.write(replacement.workspace() / "X.app/new", "");
  return replacement.commit(replacement.workspace() / "X.app");
}

TEST(Replacement, AnyOneFailureLeavesTheOldBundleOrTheNewAndTheNextStartNothingElse) {
  for (const bool can_exchange : {true, false}) {
    FaultyFileSystem files;
    // The first pass is let in because nothing has failed yet. The loop then goes on as long as
    // the planted fault was hit and ends when the operation with that number is no longer reached,
    // so it needs no change when a step is added.
    for (size_t number = 0; number == 0 || files.has_failed(); ++number) {
      const ScratchDirectory place;
      place.write("X.app/old", "");
      files.fail_operation(number);
      const bool replaced = replace(files, place, can_exchange).has_value();
      // One file exactly: a bundle with both or neither would be a mixture or a loss.
      EXPECT_THAT(must(FileSystem().list(place / "X.app")),
                  testing::ElementsAre(replaced ? "new" : "old"));

      FileSystem plain;
      // The callback says that the process of the note is gone, which allows the cleanup to act on
      // it.
      finish_noted_workspaces(plain, place / "journal", [](int64_t) { return false; });
      EXPECT_EQ(place.files(), (Files{{replaced ? "X.app/new" : "X.app/old", ""}}));
      EXPECT_THAT(plain.list(place / "journal").value_or(std::vector<std::string>{}),
                  testing::IsEmpty());
    }
  }
}

TEST(Replacement, StartPutsBackTheOldBundleOfAReplacementThatWasCutBetweenItsSteps) {
  const ScratchDirectory place;
  place.write("X.app/old", "precious");
  FaultyFileSystem files;
  // The old bundle can still be moved away, but nothing can be renamed to X.app: neither the new
  // bundle nor the old one on its way back.
  files.should_fail = [&](std::string_view operation, const Path& path) {
    return operation == "rename" && path == place / "X.app";
  };
  const std::string message = message_of(replace(files, place, false));
  // The message has to tell the user where the old bundle now lies. Its path runs from the last
  // mention of the scratch directory to the last "，".
  const size_t start = message.rfind(place.path());
  EXPECT_EQ(place.read(message.substr(start, message.rfind("，") - start) + "/old"), "precious");

  // A note of a process that still runs is left to it.
  FileSystem plain;
  finish_noted_workspaces(plain, place / "journal", [](int64_t) { return true; });
  // While the process counts as running the app stays missing, since that process may yet finish
  // the work.
  EXPECT_FALSE(plain.is_directory(place / "X.app"));
  finish_noted_workspaces(plain, place / "journal", [](int64_t) { return false; });
  EXPECT_EQ(place.files(), (Files{{"X.app/old", "precious"}}));
}

TEST(Replacement, StartRemovesNoFolderThatNoNoteNames) {
  const ScratchDirectory place;
  const auto note = [&](std::string_view id, std::string_view workspace) {
    place.write(fmt::format("journal/{}.json", id),
                fmt::format(R"({{"process":1,"workspace":"{}","target":null}})",
                            (place / workspace).native()));
  };
  place.write("journal/damaged.json", "{");
  note("0a1b", "Documents-0a1b");
  // A folder goes only if its name has the install prefix and the id of the very note that names
  // it. The first note names a folder without the prefix, this one has the id of another, and the
  // third folder has no note.
  note("2c3d", ".orvana-install-0a1b");
  for (const char* folder : {".orvana-install-0a1b", "Documents-0a1b", ".orvana-install-4e5f"}) {
    place.write(fmt::format("{}/kept", folder), "");
  }
  FileSystem plain;
  finish_noted_workspaces(plain, place / "journal", [](int64_t) { return false; });
  // The notes themselves are gone, the damaged one included, so they are not met again at each
  // start.
  EXPECT_EQ(place.files(), (Files{{".orvana-install-0a1b/kept", ""},
                                  {".orvana-install-4e5f/kept", ""},
                                  {"Documents-0a1b/kept", ""}}));
}

}  // namespace
}  // namespace orvana
