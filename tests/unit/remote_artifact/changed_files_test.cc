#include "remote_artifact/changed_files.h"

#include "workspace_fixture.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

class ChangedFilesTest : public WorkspaceTest {
 protected:
  void write_dated(const Path& name, std::chrono::minutes age, std::string_view bytes = "x") const {
    write(name, bytes);
    std::filesystem::last_write_time(workspace_ / name, now_ - age);
  }
  WorkspaceSnapshot snapshot() const { return capture_workspace_snapshot(context_, workspace_); }
  std::vector<std::string> changed(const WorkspaceSnapshot& before,
                                   const std::vector<std::string>& reported = {}) const {
    std::vector<std::string> names;
    for (const WorkspaceFile& file : detect_changed_files(context_, before, reported)) {
      names.push_back(file.path().lexically_relative(workspace_));
    }
    return names;
  }

  const std::filesystem::file_time_type now_ = std::chrono::file_clock::now();
};

TEST_F(ChangedFilesTest, FindsNewAndAlteredFilesNewestFirst) {
  for (const char* name : {"same", "touched", "grown", "deleted"}) write_dated(name, 9min);
  const WorkspaceSnapshot before = snapshot();
  write_dated("touched", 1min);
  write_dated("grown", 9min, "longer");
  write_dated("a/b/new", 5min);
  write_dated("~", 7min);
  must(files_.remove_file(workspace_ / "deleted"));
  // What the files hold is read when they are sent, not while they are found.
  int reads = 0;
  files_.should_fail = [&](std::string_view operation, const Path&) {
    reads += operation == "read";
    return false;
  };
  EXPECT_THAT(changed(before), ElementsAre("touched", "a/b/new", "~", "grown"));
  EXPECT_EQ(reads, 0);
}

TEST_F(ChangedFilesTest, WhatTheWalkLeavesOutCountsOnlyWhenReported) {
  const WorkspaceSnapshot before = snapshot();
  for (const char* name : {"a/b/c/deep", ".hidden", "node_modules/m", "a/target"}) {
    write_dated(name, 1min);
  }
  link("file", ".hidden");
  link("directory", "a/b/c");
  EXPECT_THAT(changed(before), IsEmpty());

  write_dated("found", 1min);
  write_dated("both", 1min);
  EXPECT_THAT(changed(before, {" a/b/c/deep\n", "./both", workspace_ / ".hidden", "directory/deep",
                               "a", "missing", ""}),
              ElementsAre("a/b/c/deep", "both", ".hidden", "found"));
}

TEST_F(ChangedFilesTest, NeitherCredentialsNorOutsideFilesComeBack) {
  const WorkspaceSnapshot before = snapshot();
  for (const char* name : {"../private.png", "auth.json", "keychains/a.png"}) write(name);
  link("picture.png", "../private.png");
  EXPECT_THAT(
      changed(before, {home_ / "private.png", "../private.png", "picture.png", "auth.json"}),
      IsEmpty());
}

TEST_F(ChangedFilesTest, AnUnreadableDirectoryHidesOnlyItself) {
  EXPECT_THAT(capture_workspace_snapshot(context_, home_ / "missing").files, IsEmpty());
  for (const char* name : {"a/1", "b/2", "c/3"}) write(name);
  files_.fail_operation(1);
  EXPECT_EQ(snapshot().files.size(), 2u);
}

TEST_F(ChangedFilesTest, ALargeWorkspaceIsCutShortAndItsOldFilesNeverLookNew) {
  for (int i = 0; i < 2400; ++i) write_dated(fmt::format("{}/{}.png", i % 8, i), 9min);
  int opened = 0;
  files_.should_fail = [&](std::string_view operation, const Path&) {
    opened += operation == "open_directory";
    return false;
  };
  const WorkspaceSnapshot before = snapshot();
  EXPECT_EQ(before.files.size(), 2000u);
  EXPECT_EQ(opened, 1 + 7);

  const Path first = Path(before.files.front().path).parent_path();
  must(files_.remove_all(workspace_ / first));
  write_dated(first / "new.png", -1min);
  EXPECT_THAT(changed(before), ElementsAre(first / "new.png"));
}

}  // namespace
}  // namespace orvana
