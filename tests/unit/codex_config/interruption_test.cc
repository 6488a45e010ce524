/*
 * Interrupts changes of provider at each file operation in turn and checks what is left on disk.
 * The fixture records the states before and after an undisturbed run, then repeats the run from a
 * restored copy, cutting it one operation later each round. The cut is a refused operation in one
 * test and a process that ends in the other, both placed through the should_fail hook. The disk is
 * then judged as it stands, settled as on a fresh start, and used again. The tests at the end
 * place single disturbances by hand.
 */
#include <set>

#include <sys/wait.h>
#include <unistd.h>

#include "base/atomic_files.h"
#include "base/text.h"
#include "codex_config/home_change.h"
#include "codex_config/recovery_guide.h"
#include "codex_config/snapshots.h"
#include "config/settings_file.h"

namespace orvana {
namespace {

using testing::AnyOf;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

struct Scenario {
  std::string name;
  void (*prepare)(TestHome&);
  Result<> (TestHome::*operation)();
};

// GoogleTest finds this by argument-dependent lookup, and PrintToStringParamName makes the test
// name from its output. Scenario names must therefore be unique and hold only letters, digits and
// underscores.
void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

void go_to_relay(TestHome& home) {
  must(home.switch_to_relay());
}

const Scenario kScenarios[] = {
    {"FirstSwitch", [](TestHome&) {}, &TestHome::switch_to_relay},
    {"LaterSwitch",
     [](TestHome& home) {
       go_to_relay(home);
       home.request.api_key = kKey + "-new";
       home.request.models = {"gamma"};
     },
     &TestHome::switch_to_relay},
    {"SwitchAfterRestore",
     [](TestHome& home) {
       go_to_relay(home);
       must(home.switch_to_official());
     },
     &TestHome::switch_to_relay},
    {"Restore", go_to_relay, &TestHome::switch_to_official},
    {"SwitchAndSave", [](TestHome& home) { must(home.save_settings(ProviderMode::kOfficial)); },
     &TestHome::switch_to_relay_and_save},
    {"RestoreAndSave",
     [](TestHome& home) {
       go_to_relay(home);
       must(home.save_settings(ProviderMode::kRelay));
     },
     &TestHome::switch_to_official_and_save},
    {"RestoreWithoutSnapshot",
     [](TestHome& home) {
       go_to_relay(home);
       home.remove(kSnapshot);
     },
     &TestHome::switch_to_official},
};

bool holds(const TestHome& home, const std::string& name, std::string_view text) {
  return home.read(name).value_or("").contains(text);
}

// Codex sends what auth.json holds to the provider that config.toml names.
bool credential_goes_astray(const TestHome& home) {
  // Each mode has one pairing that counts: the login beside a config that names the relay, or the
  // relay key beside one that does not. With codex_relay in the config and auth.json gone the
  // result is false, so a change may take auth.json away for a while.
  const bool on_relay = holds(home, kConfig, "codex_relay");
  return holds(home, kAuth, on_relay ? "personal-token" : kKey.substr(0, 8));
}

// Asked on a disk that takes no write, so that asking changes nothing.
std::string refusal_of(TestHome& home, Result<> (TestHome::*operation)()) {
  home.files.should_fail = [](std::string_view operation, const Path&) {
    return !is_one_of(operation, {"status", "read", "list", "open_directory", "canonical"});
  };
  // The text "ok" means that the operation reported success without having been allowed a write.
  const std::string message = message_of((home.*operation)());
  home.files.should_fail = nullptr;
  return message;
}

// Looks for the login byte for byte, in the snapshots first and in auth.json last. A snapshot has
// to validate and not be a legacy one, so a half-written copy does not count.
bool login_is_kept(const TestHome& home) {
  for (const std::string_view prefix : {"official-snapshot", "backup-"}) {
    for (const Path& path : home.backups(prefix)) {
      const auto snapshot = validate_snapshot(home.context, path);
      if (snapshot && !snapshot->legacy && snapshot->contents[kAuthFile] == kLogin) return true;
    }
  }
  return home.read(kAuth) == kLogin;
}

// True when official mode claims success with nothing written while auth.json still holds the
// relay key, so that asking for it would not bring the login back.
bool official_mode_leaves_relay_key(TestHome& home) {
  return refusal_of(home, &TestHome::switch_to_official) == "ok" && holds(home, kAuth, kKey);
}

class InterruptionTest : public testing::TestWithParam<Scenario> {
 protected:
  // Calls `interrupt` with 0, 1, 2… on the same starting point, until it says that the operation
  // ran through before that file operation came.
  void at_every_file_operation(const std::function<bool(size_t)>& interrupt) {
    GetParam().prepare(home_);
    // All that the user has, the settings beside the home included.
    const Path user = home_.user.path();
    const ScratchDirectory start;
    std::filesystem::copy(user, start.path(), std::filesystem::copy_options::recursive);
    const auto reset = [&] {
      for (const auto& entry : std::filesystem::directory_iterator(user)) {
        std::filesystem::remove_all(entry.path());
      }
      std::filesystem::copy(start.path(), user, std::filesystem::copy_options::recursive);
      // Backup names carry a number, and the active record quotes such a name. Starting the
      // sequence anew in each round keeps a complete run comparable with after_.
      ATOMIC_WRITE_SEQ = 1;
    };
    reset();
    before_ = home_.state();
    must(run());
    after_ = home_.state();

    size_t number = 0;
    for (; !HasFailure(); ++number) {
      SCOPED_TRACE(fmt::format("file operation {}", number));
      reset();
      // An operation that makes three file operations is cut at 0, 1 and 2; at 3 the callback
      // returns false and number stays 3. Nothing was cut in that last round, so there is nothing
      // to check.
      if (!interrupt(number)) break;
      check_promises();
    }
    // Guards against a hook that is no longer reached: the loop would then end at 0 with nothing
    // tested.
    EXPECT_GT(number, 100);
  }

  Result<> run() { return (home_.*GetParam().operation)(); }

  // The home alone: the settings are saved after it, and may be old while it is new.
  static Files home_part(Files files) {
    files.erase(kSettings);
    files.erase(kSettingsBackup);
    return files;
  }

  // The order matters: first the disk as the cut left it, then the disk after settling, then the
  // operations repeated. Settling first would hide a credential that had lain in the wrong place.
  void check_promises() {
    // Not const, because indexing adds an empty string for a file that is not there. Missing and
    // empty files thus compare as equal, and before_ and after_ are copied before indexing to keep
    // them as recorded.
    Files now = home_.state();
    const bool mixed = home_part(now) != home_part(before_) && home_part(now) != home_part(after_);
    for (const auto& name : kTrackedFiles) {
      // auth.json is away while config.toml changes.
      const std::string away = name == kAuth ? "" : Files(before_)[name];
      EXPECT_THAT(now[name], AnyOf(Files(before_)[name], Files(after_)[name], away)) << name;
    }
    // A fresh start reads the settings as they were or as they were to be.
    const Path settings = (home_.path / kSettings).lexically_normal();
    EXPECT_EQ(load_persisted_config(home_.files, settings, home_.user.path()).config_notice,
              std::nullopt);
    EXPECT_TRUE(login_is_kept(home_));
    EXPECT_FALSE(credential_goes_astray(home_));
    EXPECT_FALSE(official_mode_leaves_relay_key(home_));
    for (const auto& [name, bytes] : home_.user.files()) {
      if (name.contains("auth.json") || bytes.contains("personal-") || bytes.contains("sk-")) {
        EXPECT_EQ(home_.user.permissions(name), 0600) << name;
      }
    }

    // What the next start does: a change cut short is undone, or finished if it had landed.
    settle_codex_homes(home_.context, home_.custom, [](int64_t) { return false; });
    EXPECT_THAT(home_.backups("recovery-"), IsEmpty());
    // A mixed home has to go back to before_. One that was wholly old or wholly new at the cut may
    // settle on either side.
    EXPECT_THAT(home_part(home_.state()),
                AnyOf(home_part(before_), home_part(mixed ? before_ : after_)));
    EXPECT_EQ(message_of(run()), "ok");
    EXPECT_EQ(message_of(home_.switch_to_official()), "ok");
    EXPECT_EQ(home_.read(kAuth), kLogin);
  }

  TestHome home_;
  Files before_;
  Files after_;
};

TEST_P(InterruptionTest, AFailingFileOperationLosesNothing) {
  at_every_file_operation([&](size_t number) {
    size_t count = 0;
    home_.files.should_fail = [&](std::string_view, const Path&) {
      // The process could die at any step of the rollback too.
      EXPECT_FALSE(count > number && credential_goes_astray(home_));
      // The comparison uses the count before it grows: with number 0 the first call fails and the
      // later ones pass, so a rollback can work. In the end count is the total of calls, rollback
      // included.
      return count++ == number;
    };
    const auto outcome = run();
    home_.files.should_fail = nullptr;

    const std::string message = message_of(outcome);
    EXPECT_THAT(message, Not(HasSubstr(kKey)));
    // A refused operation need not make the change fail, but then the new state must be complete.
    // A failure must leave the old state and no journal, unless the message says that recovery
    // information was kept or that the configuration had already switched.
    if (outcome) {
      EXPECT_EQ(home_.state(), after_);
    } else if (!message.contains("恢复信息保留于") && !message.contains("配置已切换")) {
      EXPECT_EQ(home_.state(), before_) << message;
      EXPECT_THAT(home_.backups("recovery-"), IsEmpty()) << message;
    }
    return count > number;
  });
}

TEST_P(InterruptionTest, ACrashLosesNothing) {
  static constexpr int kCut = 42;
  at_every_file_operation([&](size_t number) {
    const pid_t child = ::fork();
    // Each way out of this block is _exit, which skips destructors and exit handlers. A child that
    // returned would carry on with the parent's tests and run the parent's clean-up.
    if (child == 0) {
      size_t count = 0;
      home_.files.should_fail = [&](std::string_view operation, const Path&) {
        if (count++ < number) return false;
        // A write gets half-way, and the process ends before it can clean up.
        if (operation != "write") ::_exit(kCut);
        // The refused write lets the code go on, so the process ends at its next file operation
        // that is not a write.
        return true;
      };
      ::_exit(run() ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_THAT(WEXITSTATUS(status), AnyOf(0, kCut));
    // What the next start does.
    const auto ended = [](int64_t) { return false; };
    // This comes before check_promises, which settles the home once more, so settling twice must
    // still keep all that is promised there.
    remove_leftover_temporary_files(home_.files, (home_.path / kSettings).parent_path(), ended);
    settle_codex_homes(home_.context, home_.custom, ended);
    for (const auto& [name, bytes] : home_.user.files()) {
      EXPECT_THAT(name, Not(AnyOf(HasSubstr(".tmp-"), HasSubstr("-tmp-"))));
    }
    for (const Path& journal : home_.backups("recovery-")) {
      EXPECT_TRUE(exists(journal / "transaction.json")) << journal;
    }
    return WEXITSTATUS(status) == kCut;
  });
}

INSTANTIATE_TEST_SUITE_P(, InterruptionTest, testing::ValuesIn(kScenarios),
                         testing::PrintToStringParamName());

// Has `act` run, or decide on a failure, whenever a file of this name is about to be replaced.
void on_replacing(TestHome& home, std::function<bool(const std::string& name)> act) {
  home.files.should_fail = [&home, act](std::string_view operation, const Path& path) {
    return operation == "rename" && act(path.lexically_relative(home.path));
  };
}

TEST(TransactionTest, AFailedRollbackNeverHandsTheLoginToTheRelay) {
  TestHome home;
  bool disk_is_failing = false;
  on_replacing(home, [&](const std::string& name) {
    if (name == kActive) disk_is_failing = true;
    // From the replacing of kActive on, each rename in the home fails except that of auth.json.
    // The rollback could thus put the login back while config.toml cannot be restored, which is
    // the pairing to be avoided.
    return disk_is_failing && name != kAuth;
  });
  EXPECT_THAT(message_of(home.switch_to_relay()), HasSubstr("配置写入失败且回滚失败："));
  EXPECT_FALSE(credential_goes_astray(home));
  home.files.should_fail = nullptr;
  must(home.switch_to_official());
  EXPECT_EQ(home.state(), (Files{{kConfig, kOwnConfig}, {kAuth, kLogin}}));
}

TEST(TransactionTest, WhatAnotherProgramWritesMeanwhileIsNotOverwritten) {
  // Past the last write, the home has changed all the same.
  const struct {
    std::string while_replacing, edited, start, ending;
    // With 0 the change was rolled back and no catalog remains; with 1 the rollback stopped, and
    // both the journal and the new catalog stay.
    size_t journals;
  } cases[] = {
      {kCatalog, kAuth, "", "", 0},
      {kConfig, kAuth, "", "；外部修改阻止安全回滚；恢复信息保留于 ", 1},
      {kActive, kConfig, "配置已切换，但", "；恢复信息保留于 ", 1},
  };
  for (const auto& test : cases) {
    TestHome home;
    on_replacing(home, [&](const std::string& name) {
      if (name == test.while_replacing) home.write(test.edited, "theirs");
      return false;
    });
    const std::string message = message_of(home.switch_to_relay());
    const auto journals = home.backups("recovery-");
    ASSERT_EQ(journals.size(), test.journals) << message;
    EXPECT_EQ(message, fmt::format("{}检测到配置已被外部修改，已停止写入：{}{}{}", test.start,
                                   home.path / test.edited, test.ending,
                                   journals.empty() ? "" : journals[0]));
    EXPECT_EQ(home.read(test.edited), "theirs");
    EXPECT_EQ(home.read(kCatalog).has_value(), test.journals > 0);
  }
}

TEST(TransactionTest, AFileThatSomeoneElseWroteAfterACutIsLeftAndNamed) {
  TestHome home;
  on_replacing(home, [&](const std::string& name) {
    if (name == kConfig) home.write(kAuth, "theirs");
    return false;
  });
  EXPECT_THAT(message_of(home.switch_to_relay()), HasSubstr("外部修改阻止安全回滚"));
  home.files.should_fail = nullptr;
  const auto journals = home.backups("recovery-");
  ASSERT_EQ(journals.size(), 1);
  const Files left = home.state();

  constexpr std::string_view kMessage =
      "上一次配置切换未完成，但 {} 已被其他程序修改，无法自动回滚；请确认该文件的内容无误后，"
      "删除恢复信息 {} 再重试";
  for (const auto operation : {&TestHome::switch_to_relay, &TestHome::switch_to_official}) {
    EXPECT_EQ(message_of((home.*operation)()),
              fmt::format(fmt::runtime(kMessage), home.path / kAuth, journals[0]));
    EXPECT_EQ(home.state(), left);
    EXPECT_EQ(home.backups("recovery-"), journals);
  }
  expect_listed(fmt::format(fmt::runtime(kMessage), "…", "…"));

  // As the message says, when the file is as its owner wants it: the home is then judged by its
  // files alone.
  home.remove(journals[0]);
  EXPECT_THAT(message_of(home.switch_to_relay()), Not(HasSubstr("恢复信息")));
}

TEST(TransactionTest, SnapshotsAndJournalAreFlushedBeforeTheHomeIsTouched) {
  TestHome home;
  std::set<Path> unflushed;
  bool touched = false;
  home.files.should_fail = [&](std::string_view operation, const Path& path) {
    const Path parent = path.parent_path();
    // The hook runs ahead of each operation, so this sees the state just before the first write
    // directly in the home. The exchange stands last in the condition and is reached only by such
    // a write, so the check happens once.
    if (operation == "write" && parent == home.path && !std::exchange(touched, true)) {
      EXPECT_THAT(unflushed, IsEmpty());
    }
    if (operation == "sync_directory") unflushed.erase(path);
    if (operation == "write" || operation == "rename" ||
        (operation.starts_with("create") && !exists(path))) {
      unflushed.insert(parent);
    }
    return false;
  };
  must(home.switch_to_relay());
  EXPECT_TRUE(touched);
}

TEST(TransactionTest, NamesLeftByARunInTheSameSecondArePassedOver) {
  TestHome home;
  // Backup names 1 to 49 and recovery names 50 to 98 are taken, so a sequence that starts at 1
  // runs into both ranges.
  for (int number = 1; number < 50; ++number) {
    home.write(fmt::format("{}backup-{}-{}/old", kBackups, home.now, number), "");
    home.write(fmt::format("{}recovery-{}-{}/old", kBackups, home.now, number + 49), "");
  }
  ATOMIC_WRITE_SEQ = 1;
  must(home.switch_to_relay());
  EXPECT_EQ(home.backups("backup-").size(), 50);
  // The journal of the finished switch is gone again, so the 49 planted ones remain, while the
  // backups grew from 49 to 50.
  EXPECT_EQ(home.backups("recovery-").size(), 49);
}

}  // namespace
}  // namespace orvana
