/*
 * Drives the real installer through installs, updates and uninstalls on disk, and then breaks each
 * of these at one file operation after another. The first tests check results and refusals, often
 * by comparing the whole tree before and after. The fault tests build a new StepRig for each
 * operation number and raise the number until the step runs through undisturbed. What they ask is
 * that the records and the directories still agree afterwards, with one complete skill or none.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "installer_fixture.h"
#include "os/platform.h"
#include "skill_market/records_file.h"

namespace orvana {
namespace {

using namespace std::string_literals;
using std::filesystem::create_symlink;
using testing::StartsWith;

using InstallerTest = InstallerFixture;

// Both packages have the same name, but each has a directory that the other lacks, so an update
// must delete as well as add. 0100755 is the Unix mode of an executable regular file.
const std::vector<ZipItem> kOld = {{"SKILL.md", skill_text("demo")}, {"bin/run", "1", 0100755}};
const std::vector<ZipItem> kNew = {{"SKILL.md", skill_text("demo")}, {"lib/new", "2"}};
const Tree kOldTree = {{"SKILL.md", skill_text("demo")}, {"bin", "/"}, {"bin/run", "1"}};
const Tree kNewTree = {{"SKILL.md", skill_text("demo")}, {"lib", "/"}, {"lib/new", "2"}};

constexpr char kRecorded[] = "此目标已有同名技能的管理记录，请先处理原安装";
constexpr char kSameName[] = "目标目录中另一个技能已使用相同 name，不能重复安装";
constexpr char kModified[] = "已安装技能被修改或含用户新增文件/目录，不能更新或卸载";

TEST_F(InstallerTest, InstallsUpdatesAndUninstalls) {
  EXPECT_TRUE(must(installer.list()).empty());
  // Listing must not create the records file or any directory.
  EXPECT_EQ(tree("."), Tree());

  const auto old_package = stage(kOld);
  // The dot and the doubled slash disappear from the path that is recorded.
  const auto first = must(install(old_package, "new/./skills//"));
  EXPECT_EQ(first.install_path, (scratch / "new/skills/demo").native());
  EXPECT_EQ(first.files.at("bin/run"), sha256_hex("1"));
  EXPECT_EQ(tree("new/skills/demo"), kOldTree);
  EXPECT_EQ(scratch.permissions("new"), 0700);
  // The archive said 0755. Only the owner's rights are kept, with the executable bit.
  EXPECT_EQ(scratch.permissions("new/skills/demo/bin/run"), 0700);
  EXPECT_EQ(scratch.permissions("new/skills/demo/SKILL.md"), 0600);
  EXPECT_EQ(scratch.permissions(kRecords), 0600);
  // A package is not used up by an install, and the same skill may be installed again under
  // another root.
  const auto other = must(install(old_package));

  now = 2000;
  // Set before staging, because the prepared package takes its details from this field.
  skill.version = "2";
  const auto new_package = stage(kNew);
  // The old package holds what is already installed, so it is no update.
  EXPECT_FALSE(must(installer.update_available(old_package.token, first.candidate_id, first.id)));
  EXPECT_TRUE(must(installer.update_available(new_package.token, first.candidate_id, first.id)));
  const auto second = must(update(new_package, first));
  EXPECT_EQ(std::tie(second.id, second.installed_at, second.updated_at, second.skill.version),
            std::tuple(first.id, 1000U, 2000U, "2"));
  EXPECT_EQ(tree("new/skills/demo"), kNewTree);
  // The updated record now comes after the other one, although it was installed first.
  EXPECT_EQ(to_json_text(must(installer.list())), to_json_text(std::vector{other, second}));

  must(installer.uninstall(first.id));
  // Only the skill's own directory goes. The record of the other install stays.
  EXPECT_EQ(tree("new/skills"), Tree());
  EXPECT_EQ(must(installer.list()).size(), 1);
  EXPECT_EQ(message_of(installer.uninstall(first.id)), "技能不在管理记录中，不能卸载");
}

TEST_F(InstallerTest, RefusesATargetThatIsNotAPlainChainOfDirectories) {
  const auto package = stage(kOld);
  create_symlink(scratch / "staging", scratch / "link");
  const Tree before = tree(".");
  // The link and the plain file stand in the middle of their paths, and the message names that
  // part, not the whole target. The last path contains a null character, where a system call would
  // stop reading and take it for new/skills.
  const std::pair<Path, std::string> cases[] = {
      {"relative", "技能目录必须为绝对路径"},
      {scratch / "new/../skills", "目录路径不能包含 . 或 .."},
      {scratch / "link/skills",
       "技能目录不能包含符号链接或非目录项目：" + (scratch / "link").native()},
      {scratch / "package.zip/skills",
       "技能目录不能包含符号链接或非目录项目：" + (scratch / "package.zip").native()},
      {scratch / "new/skills\0more"s, "无法检查技能目录: "},
  };
  for (const auto& [target, message] : cases) {
    EXPECT_THAT(message_of(installer.install(package.token, package.candidates[0].id, target, {})),
                StartsWith(message));
    // The refusal must come before any parent directory is made, so new must not appear.
    EXPECT_EQ(tree("."), before);
  }
}

TEST_F(InstallerTest, ARecordedPlaceIsTakenAsTheFileSystemComparesPaths) {
  must(install(stage(kOld), "skills-ä"));
  EXPECT_EQ(message_of(install(stage(kOld), "skills-ä")), kRecorded);
  // Where letter case tells folders apart, these are others.
  for (const char* root : {"Skills-ä", "skills-Ä"}) {
    const auto installed = install(stage(kOld), root);
    if (kPathsIgnoreCase)
      EXPECT_EQ(message_of(installed), kRecorded) << root;
    else
      must(installed);
  }
  // The first install, plus the two spellings of the loop where case matters.
  EXPECT_EQ(must(installer.list()).size(), kPathsIgnoreCase ? 1 : 3);
}

TEST_F(InstallerTest, ANameIsTakenByAnySkillThatTheRootLeadsTo) {
  const auto package = stage(kOld);
  // A plain file with the name in other letters is enough to block the place.
  scratch.write("entry/DEMO", "");
  EXPECT_EQ(message_of(install(package, "entry")), "安装目录已存在（含大小写同名），不能覆盖");
  // Two levels below the root, and without the description that the strict reader asks for, yet
  // its name counts.
  scratch.write("collection/a/b/SKILL.md", "---\nname: DEMO\n---");
  EXPECT_EQ(message_of(install(package, "collection")), kSameName);
  scratch.write("linked/file", "");
  // The link leads out of the root to a directory that holds the skill, and the search follows it.
  create_symlink("../collection/a", scratch / "linked/link");
  EXPECT_EQ(message_of(install(package, "linked")), kSameName);

  scratch.write("free/other/SKILL.md", skill_text("other"));
  // From here on nothing may block the install. This skill lies inside another skill, and the next
  // file has the right name but is larger than 1 MiB.
  scratch.write("free/other/inside/SKILL.md", skill_text("demo"));
  scratch.write("free/huge/SKILL.md", skill_text("demo", std::string(kMiB, 'a')));
  scratch.write("free/group/pipe/file", "");
  // Opening a pipe to read waits for a writer, so a search that opened it like a file could hang.
  ASSERT_EQ(::mkfifo((scratch / "free/group/pipe/SKILL.md").c_str(), 0600), 0);
  create_symlink("missing", scratch / "free/dangling");
  // Links back to the root and to their own directory would keep a search that does not notice
  // them going round.
  create_symlink("..", scratch / "free/group/to-root");
  create_symlink(".", scratch / "free/group/to-itself");
  EXPECT_EQ(message_of(install(package, "free")), "ok");
}

TEST_F(InstallerTest, TheSearchForANameIsBounded) {
  const auto package = stage(kOld);
  Path deep = "deep";
  // 64 levels below the root are too many. With deep/d as the root there are 63, which pass.
  for (int i = 0; i < 64; ++i) deep /= "d";
  scratch.write(deep / "file", "");
  EXPECT_EQ(message_of(install(package, "deep")), "现有技能目录过大或过深，无法完成名称冲突检查");
  EXPECT_EQ(message_of(install(package, "deep/d")), "ok");

  must(files.create_directory(scratch / "wide", Access::kDefault));
  // None of these links leads anywhere, so it is the entries that are counted and not the skills.
  for (int i = 0; i < 8193; ++i) create_symlink("none", scratch / "wide" / std::to_string(i));
  EXPECT_EQ(message_of(install(package, "wide")), "现有技能目录项目过多，无法完成名称冲突检查");
}

TEST_F(InstallerTest, AnUpdateMustBeTheSameSkillInTheSamePlace) {
  const auto installed = must(install(stage(kOld)));
  const auto refusal = [&](const std::vector<ZipItem>& items) {
    return message_of(update(stage(items), installed));
  };
  EXPECT_EQ(refusal({{"SKILL.md", skill_text("other")}}), "更新候选 name 与原技能不一致");
  // With two candidates of the same name the update is refused, even though the caller picked one
  // by its id.
  EXPECT_EQ(refusal({{"a/SKILL.md", skill_text("demo")}, {"b/SKILL.md", skill_text("demo")}}),
            "更新包存在多个同名候选，无法确认原技能");

  InstalledSkill wrong = installed;
  // The id is right but the place is not. With an unknown id, the missing record is what gets
  // reported.
  wrong.install_root = scratch.path();
  EXPECT_EQ(message_of(update(stage(kNew), wrong)), "更新目标与原安装记录不一致");
  wrong.id = random_uuid();
  EXPECT_EQ(message_of(update(stage(kNew), wrong)), "安装记录不存在，不能更新");

  // Where the skill lies inside the package does not matter, nor do files beside it. This update
  // succeeds, and installed can still be used below because the id and the root stay the same.
  EXPECT_EQ(refusal({{"moved/SKILL.md", skill_text("demo")}, {"README"}}), "ok");
  skill.identity.namespace_ = "impostor";
  EXPECT_EQ(refusal(kNew), "更新包来源、远端标识或命名空间与原技能不一致");
}

TEST_F(InstallerTest, WhatTheUserChangedIsNeitherReplacedNorDeleted) {
  using Change = std::function<void(const Path&)>;
  // An added empty directory and a lost executable bit count as changes too. In the last case the
  // files are the same as before, but they are reached through a link.
  const std::pair<Change, std::string> cases[] = {
      {[&](const Path& at) { scratch.write(at / "bin/notes", ""); }, kModified},
      {[&](const Path& at) { scratch.write(at / "bin/run", "2"); }, kModified},
      {[&](const Path& at) { must(files.create_directories(at / "empty")); }, kModified},
      {[&](const Path& at) { must(files.set_permissions(at / "bin/run", 0600)); }, kModified},
      {[&](const Path& at) { create_symlink("none", at / "link"); },
       "技能目录含符号链接，已停止操作"},
      {[&](const Path& at) { ::mkfifo((at / "pipe").c_str(), 0600); },
       "技能目录含特殊文件，已停止操作"},
      {[&](const Path& at) {
         must(files.rename(at, scratch / "moved"));
         create_symlink(scratch / "moved", at);
       },
       "技能目录不能包含符号链接或非目录项目"},
  };
  const auto old_package = stage(kOld);
  const auto new_package = stage(kNew);
  for (const auto& [change, refusal] : cases) {
    // A new root for each case, since the refused skills of earlier cases stay installed and
    // recorded.
    const auto installed = must(install(old_package, random_uuid()));
    change(installed.install_path);
    const Tree before = tree(".");
    // A link is named.
    const std::string message = refusal.ends_with("项目")
                                    ? fmt::format("{}：{}", refusal, installed.install_path)
                                    : refusal;
    EXPECT_EQ(message_of(update(new_package, installed)), message);
    EXPECT_EQ(message_of(installer.uninstall(installed.id)), message);
    EXPECT_EQ(tree("."), before);
  }
}

TEST_F(InstallerTest, ListsTheStateOfNowAndForgetsASkillThatIsGone) {
  const auto installed = must(install(stage(kOld)));
  // The state is worked out when the list is made. One missing file gives kUnverified, and only
  // when the directory is gone is it kMissing.
  must(files.remove_file(scratch / "skills/demo/SKILL.md"));
  EXPECT_EQ(must(installer.list()).at(0).file_state, SkillFileState::kUnverified);
  must(files.remove_all(scratch / "skills"));
  EXPECT_EQ(must(installer.list()).at(0).file_state, SkillFileState::kMissing);
  // With no directory left there is nothing to compare or delete, so only the record goes.
  must(installer.uninstall(installed.id));
  EXPECT_TRUE(must(installer.list()).empty());
}

TEST_F(InstallerTest, ADirectoryThatAppearsAtTheLastMomentIsNotReplaced) {
  const auto package = stage(kOld);
  files.should_fail = [](std::string_view operation, const Path& path) {
    // The hook makes the directory just before the move and returns false, so the move itself runs
    // and meets it. An ordinary POSIX rename would silently replace an empty directory.
    if (operation == "rename_directory") std::filesystem::create_directory(path);
    return false;
  };
  EXPECT_THAT(message_of(install(package)), StartsWith("原子移动技能目录失败: "));
  // The user's directory is still there and empty, and no staging directory is left beside it.
  EXPECT_EQ(tree("skills"), (Tree{{"demo", "/"}}));
}

TEST_F(InstallerTest, AnUnrecordedCopyOfThePackageIsTakenOverAndOldLeftoversBlockNothing) {
  const auto package = stage(kNew);
  // The map is sorted, so lib comes before lib/new.
  for (const auto& [path, content] : kNewTree) {
    content == "/" ? must(files.create_directories(scratch / "skills/demo" / path))
                   : scratch.write("skills/demo/" + path, content);
  }
  // Holds a skill of the same name, but must neither block the install nor be removed by it.
  scratch.write("skills/.skill-stage-" + random_uuid() + "/SKILL.md", skill_text("demo"));
  const Tree before = tree("skills");
  const auto installed = must(install(package));
  EXPECT_EQ(tree("skills"), before);
  EXPECT_EQ(to_json_text(must(installer.list()).at(0)), to_json_text(installed));

  must(installer.uninstall(installed.id));
  // A copy that lacks lib/new is not the package, so it is not taken over.
  scratch.write("skills/demo/SKILL.md", skill_text("demo"));
  EXPECT_EQ(message_of(install(package)), "安装目录已存在（含大小写同名），不能覆盖");
}

TEST_F(InstallerTest, AFailedRollbackSaysWhereTheOldSkillIs) {
  const auto package = stage(kNew);
  // The records cannot be saved, and then the new skill cannot go or the old one cannot return.
  for (const auto& [broken, words] :
       {std::pair(3, "；回滚失败（新目录保留于 "), {4, "；旧版回滚失败，请保留 "}}) {
    // Takes away the failure of the previous round, which would break the install below.
    files.should_fail = nullptr;
    const auto installed = must(install(stage(kOld), std::to_string(broken)));
    // Counts the directory moves. With broken at 3, left goes 3, 2, 1, 0 and the third move fails.
    // Renames of files fail as soon as the first move has been made, which stops the records from
    // being saved.
    files.should_fail = [broken, left = broken](std::string_view operation, const Path&) mutable {
      return (operation == "rename" && left < broken) ||
             (operation == "rename_directory" && --left == 0);
    };
    const std::string message = message_of(update(package, installed));
    EXPECT_THAT(message,
                testing::AllOf(StartsWith("提交安装记录失败: "), testing::HasSubstr(words)));
    const std::string backup = installed.install_root + "/.skill-backup-";
    // 36 is the length of a UUID as text. The path in the message is absolute, so joining it to
    // the scratch directory inside tree() leaves it unchanged.
    EXPECT_EQ(tree(message.substr(message.find(backup), backup.size() + 36)), kOldTree);
  }
}

enum class Step { kInstall, kUpdate, kUninstall };

// An installer just before one step, which is then disturbed at each of its file operations in
// turn.
struct StepRig : InstallerRig {
  explicit StepRig(Step step) : step(step) {
    // An update and an uninstall need a skill to work on. This runs before any failure is set, so
    // it is not counted among the operations of the step.
    if (step != Step::kInstall) old = must(install(stage(kOld)));
  }

  bool run() {
    const bool done = step == Step::kInstall  ? install(package).has_value()
                      : step == Step::kUpdate ? update(package, old).has_value()
                                              : installer.uninstall(old.id).has_value();
    // The checks after the step use the same file system and must not be disturbed.
    files.should_fail = nullptr;
    return done;
  }

  const Step step;
  const PreparedInstall package = stage(kNew);
  InstalledSkill old;
};

TEST(InstallerFaultTest, AFailureAtAnyFileOperationLeavesTheOldSkillOrTheNewOne) {
  for (const Step step : {Step::kInstall, Step::kUpdate, Step::kUninstall}) {
    for (size_t number = 0;; ++number) {
      SCOPED_TRACE(fmt::format("step {}, operation {}", static_cast<int>(step), number));
      StepRig rig(step);
      // A records file that lists nothing is as good as none.
      const auto state = [&] {
        const auto records =
            must(load_records(InstallerFiles(rig.files, {}), rig.scratch / "config"));
        return std::pair(rig.tree("skills"), to_json_text(records));
      };
      // Read before the failure is set, since loading the records passes through the same files.
      const auto before = state();
      rig.files.fail_operation(number);
      // A step that reports failure must have put everything back.
      if (!rig.run()) {
        ASSERT_TRUE(rig.files.has_failed());
        ASSERT_EQ(state(), before);
        continue;
      }

      // The step can also succeed in spite of a failed operation. Then the new state must be
      // complete.
      const auto listed = must(rig.installer.list());
      ASSERT_EQ(listed.size(), step == Step::kUninstall ? 0 : 1);
      ASSERT_EQ(rig.tree("skills/demo"), listed.empty() ? Tree() : kNewTree);
      if (!listed.empty()) must(rig.installer.uninstall(listed[0].id));
      // A failed operation may have left something behind, so an empty root is asked for only
      // after an undisturbed run, which also ends the loop.
      if (rig.files.has_failed()) continue;
      ASSERT_EQ(rig.tree("skills"), Tree());
      break;
    }
  }
}

TEST(InstallerFaultTest, AfterACutAtAnyFileOperationAFreshStartFindsOneSkillAndCanGoOn) {
  static constexpr int kCut = 42;
  for (const Step step : {Step::kInstall, Step::kUpdate, Step::kUninstall}) {
    for (size_t number = 0;; ++number) {
      SCOPED_TRACE(fmt::format("step {}, operation {}", static_cast<int>(step), number));
      StepRig rig(step);
      const pid_t child = ::fork();
      // The child works on the same directory as the parent. It leaves by _exit, which runs no
      // destructors or exit handlers, so rig is not torn down while the parent still needs its
      // files.
      if (child == 0) {
        size_t count = 0;
        rig.files.should_fail = [&](std::string_view operation, const Path&) {
          if (count++ < number) return false;
          // A write gets half-way, and the process ends before it can clean up.
          if (operation != "write" && operation != "append") ::_exit(kCut);
          return true;
        };
        ::_exit(rig.run() ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      // A 1 would mean that the step returned an error without reaching another operation after
      // its broken write.
      ASSERT_THAT(WEXITSTATUS(status), testing::AnyOf(0, kCut));

      // What a fresh start finds: the old skill or the new one, each with its record.
      Installer fresh(
          rig.files, [] { return UnixSeconds(2000); }, rig.scratch / "config",
          rig.scratch / "staging");
      const auto listed = must(fresh.list());
      // An install has no old skill to compare with, so whatever is found must be the new one.
      const bool is_old =
          !listed.empty() && listed[0].files == rig.old.files && step != Step::kInstall;
      const Tree found = rig.tree("skills/demo");
      if (listed.empty()) {
        // An update may end with either version, but never without a record.
        ASSERT_NE(step, Step::kUpdate);
        ASSERT_EQ(found, Tree());
      } else {
        ASSERT_EQ(found, is_old ? kOldTree : kNewTree);
      }

      // It can repeat what was cut short, and nothing is left over.
      rig.scratch.write("package.zip", build_zip(kNew));
      // Prepared again, because the token in rig was given out by another installer.
      const auto package = must(fresh.prepare_archive(rig.scratch / "package.zip", rig.skill));
      const auto repeat = [&](const std::optional<std::string>& id) {
        const Path root = id ? Path(listed[0].install_root) : rig.scratch / "skills";
        return fresh.install(package.token, package.candidates.at(0).id, root, id);
      };
      if (step == Step::kInstall && listed.empty()) must(repeat(std::nullopt));
      // Repeated even when the cut came late enough for the new version to be in place.
      if (step == Step::kUpdate) must(repeat(listed[0].id));
      if (step == Step::kUninstall && !listed.empty()) must(fresh.uninstall(listed[0].id));
      Tree expected;
      if (step != Step::kUninstall) {
        expected = {{"demo", "/"}};
        for (const auto& [path, content] : kNewTree) expected["demo/" + path] = content;
      }
      // Compares the whole root, so a staging or backup directory left by the cut would show up
      // here.
      ASSERT_EQ(rig.tree("skills"), expected);
      ASSERT_EQ(must(fresh.list()).size(), step == Step::kUninstall ? 0 : 1);
      // The child got through the step, so there is no later operation to cut.
      if (WEXITSTATUS(status) == 0) break;
    }
  }
}

TEST(InstallerFaultTest, AFileThatTheUserAddsMidwayIsNeverDeleted) {
  for (const Step step : {Step::kUpdate, Step::kUninstall}) {
    for (size_t number = 0;; ++number) {
      StepRig rig(step);
      // Like a shell that stands in the directory, and follows it when it is renamed.
      const Descriptor directory(::open((rig.scratch / "skills/demo/bin").c_str(), O_DIRECTORY));
      size_t count = 0;
      bool added = false;
      rig.files.should_fail = [&](std::string_view, const Path&) {
        if (count++ == number) {
          // The descriptor follows the directory through a rename. Once the directory is deleted,
          // no file can be created in it, and added stays false.
          added = !!Descriptor(::openat(directory.get(), "mine", O_CREAT, 0600));
        }
        return false;
      };
      rig.run();
      // Either the step has fewer operations than number, or the directory was already gone by
      // then.
      if (!added) break;
      // The file may be in the skill or in a backup directory, and the step may have succeeded or
      // failed. It only has to exist somewhere under the root.
      ASSERT_THAT(rig.tree("skills"), testing::Contains(testing::Key(testing::EndsWith("/mine"))))
          << number;
    }
  }
}

}  // namespace
}  // namespace orvana
