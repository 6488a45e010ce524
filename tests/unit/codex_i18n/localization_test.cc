#include "codex_i18n/localization.h"

#include <leveldb/db.h>

#include "codex_config/relay_writer.h"
#include "support/faulty_file_system.h"
#include "support/scratch_directory.h"
#include "support/test_product.h"
#include "support/waiting.h"

namespace orvana {
namespace {

using namespace std::string_literals;
using testing::HasSubstr;
using Entries = std::map<std::string, std::string>;

const std::string kStateFile = "storage/orvana-i18n-state.json";

std::string latin1(const std::string& bytes) {
  return "\x01" + bytes;
}

// Of ASCII text, in which "@" stands for 中 and an emoji.
std::string utf16(std::string_view text) {
  std::string bytes(1, '\0');
  for (const char c : text) bytes += c == '@' ? "\x2D\x4E\x3D\xD8\x00\xDE"s : std::string{c, '\0'};
  return bytes;
}

std::string key_of(const std::string& origin, const std::string& encoded_name) {
  return "_" + origin + '\0' + encoded_name;
}

// `data` is written with single quotes.
std::string cache_of(std::string_view data) {
  std::string text = R"({"source":"Network","data":")";
  for (const char c : data) text += c == '\'' ? R"(\")" : std::string(1, c);
  return text + R"(","receivedAt":1767225600000})";
}

// A database in which the three flags that can be seeded have these values.
Entries entries_with(std::string_view a, std::string_view b, std::string_view c,
                     std::string_view other = "caf\xE9") {
  const std::string off = latin1(cache_of("{'enable_i18n':false}"));
  return {
      {key_of("app://-", latin1("statsig.cached.evaluations.1")),
       latin1(cache_of(
           fmt::format("{{'z':'{}','a/b':{{'enable_i18n':{}}},'list':[0.5,{{'enable_i18n':{}}}]}}",
                       other, a, b)))},
      {key_of("file://", utf16("statsig.cached.evaluations.@")),
       utf16(cache_of(fmt::format("{{'name':'@','enable_i18n':{}}}", c)))},
      {key_of("app://-", latin1("statsig.cached.evaluations.no-flag")), latin1(cache_of("{ }"))},
      {key_of("app://-", latin1("statsig.cached.evaluations.damaged")), latin1("{\"data\":\"{\"}")},
      {key_of("app://-", latin1("statsig.cached.evaluations.empty")), ""},
      {key_of("app://-", latin1("drafts")), off},
      {"META:app://-", off}};
}

const Entries kOriginal = entries_with("false", "true", "null");
const Entries kSeeded = entries_with("true", "true", "true");

class LocalizationTest : public testing::Test {
 protected:
  LocalizationTest() { product_.codex_storage_dir = "storage/leveldb"; }

  std::unique_ptr<leveldb::DB> open() {
    must(FileSystem().create_directories(user_ / "storage"));
    leveldb::Options options;
    options.create_if_missing = true;
    leveldb::DB* database = nullptr;
    const auto status = leveldb::DB::Open(options, user_ / "storage/leveldb", &database);
    if (!status.ok()) throw std::runtime_error(status.ToString());
    return std::unique_ptr<leveldb::DB>(database);
  }
  void store(const Entries& entries) {
    const auto database = open();
    for (const auto& [key, value] : entries) database->Put({}, key, value);
  }
  Entries stored() {
    const auto database = open();
    const std::unique_ptr<leveldb::Iterator> entry(database->NewIterator({}));
    Entries entries;
    for (entry->SeekToFirst(); entry->Valid(); entry->Next()) {
      entries[entry->key().ToString()] = entry->value().ToString();
    }
    return entries;
  }
  // Changes one byte of the file that holds the entries.
  void damage(std::string_view extension) {
    for (auto [name, bytes] : user_.files()) {
      if (name.ends_with(extension)) user_.write(name, bytes.replace(40, 1, 1, char(~bytes[40])));
    }
  }

  std::string apply() { return message_of(apply_localization(context_, request_, {})); }
  std::string restore() { return message_of(restore_localization(context_, request_, {})); }
  LocalizationStatus status() const {
    return inspect_localization_status_for_with_home(context_, request_.app, std::nullopt);
  }

  ScratchDirectory user_;
  FaultyFileSystem files_;
  Product product_ = test_product();
  SecretFilter secrets_{"sk-"};
  CodexContext context_{files_, product_, unix_timestamp_secs, user_.path(), secrets_};
  LocalizationRequest request_{.app = {.installed = true}, .lock_patience = Duration(0)};
};

TEST_F(LocalizationTest, OnlyTheFlagsChangeAndRestoreGivesBackEveryByte) {
  store(kOriginal);
  for (int times = 0; times < 2; ++times) {
    ASSERT_EQ(apply(), "ok");
    EXPECT_EQ(stored(), kSeeded);
    EXPECT_TRUE(status().patched);
    EXPECT_EQ(status().entry_count, 2);
  }
  ASSERT_EQ(restore(), "ok");
  EXPECT_EQ(stored(), kOriginal);
  EXPECT_FALSE(status().patched);
  EXPECT_EQ(user_.read(kStateFile), std::nullopt);
}

TEST_F(LocalizationTest, WhatTheAppCachedSinceIsKept) {
  store(kOriginal);
  ASSERT_EQ(apply(), "ok");
  store(entries_with("true", "false", "true", "newer"));
  ASSERT_EQ(apply(), "ok");
  store(entries_with("true", "true", "0", "newest"));
  ASSERT_EQ(restore(), "ok");
  EXPECT_EQ(stored(), entries_with("false", "false", "0", "newest"));
}

TEST_F(LocalizationTest, WithoutFlagsTheLocaleIsWrittenAndNoUnlockIsClaimed) {
  EXPECT_THAT(apply(), HasSubstr("请先启动一次 Codex"));
  EXPECT_FALSE(files_.exists(user_ / "storage"));
  EXPECT_TRUE(status().patched);
  EXPECT_THAT(status().message, HasSubstr("尚未完成离线解锁"));
  EXPECT_EQ(restore(), "ok");
  EXPECT_FALSE(status().patched);

  store(kOriginal);
  ASSERT_EQ(apply(), "ok");
  for (const auto& [key, value] : kOriginal) open()->Delete({}, key);
  EXPECT_THAT(apply(), HasSubstr("请先启动一次 Codex"));
  EXPECT_EQ(status().entry_count, 0);
}

TEST_F(LocalizationTest, EditsThatCodexMadeInTheRelayHomeAreAdopted) {
  store(kOriginal);
  must(apply_relay_config_internal(context_, {product_.relay_url, {"m"}, "sk-0123456789"}, {}));
  const Path config = ".codex-morvent/config.toml";
  user_.write(config, "first = 1\n" + *user_.read(config));
  EXPECT_EQ(apply(), "ok");
  user_.write(config, "second = 2\n" + *user_.read(config));
  EXPECT_EQ(restore(), "ok");
  EXPECT_THAT(*user_.read(config), AllOf(HasSubstr("first"), HasSubstr("second")));
}

TEST_F(LocalizationTest, DatabaseInUseIsWaitedForAndOtherwiseLeftAlone) {
  store(kOriginal);
  ASSERT_EQ(apply(), "ok");
  auto running_app = open();
  const auto before = user_.files();
  EXPECT_THAT(apply(), HasSubstr("请退出 Codex"));
  EXPECT_THAT(restore(), HasSubstr("请退出 Codex"));
  EXPECT_EQ(status().entry_count, 2);
  EXPECT_EQ(user_.files(), before);

  request_.lock_patience = kPatience;
  const std::jthread quitting([&] {
    std::this_thread::sleep_for(Duration(100));
    running_app.reset();
  });
  EXPECT_EQ(restore(), "ok");
}

TEST_F(LocalizationTest, DamagedDatabaseIsNotRepaired) {
  store(kOriginal);
  damage(".log");
  EXPECT_THAT(apply(), HasSubstr("打开 Local Storage 数据库失败: Corruption"));
  damage(".log");
  ASSERT_EQ(apply(), "ok");
  ASSERT_EQ(stored(), kSeeded);

  damage(".ldb");
  EXPECT_THAT(restore(), HasSubstr("清理 Statsig 离线中文缓存失败: 读取 Local Storage"));
  EXPECT_FALSE(status().patched);
  damage(".ldb");
  EXPECT_EQ(restore(), "ok");
  EXPECT_EQ(stored(), kOriginal);
}

TEST_F(LocalizationTest, DamagedStateFileStopsTheFlagsButNotTheLocale) {
  store(kOriginal);
  user_.write(kStateFile, "{");
  for (const std::string& message : {apply(), status().message, restore()}) {
    EXPECT_THAT(message, HasSubstr("汉化状态文件已损坏"));
  }
  EXPECT_FALSE(status().patched);
  EXPECT_EQ(user_.read(kStateFile), "{");
  EXPECT_EQ(stored(), kOriginal);
}

TEST_F(LocalizationTest, AfterAnyOneFailureTheFlagsCanStillBeRestored) {
  store(kOriginal);
  for (size_t number = 0; number == 0 || files_.has_failed(); ++number) {
    files_.fail_operation(number);
    // The Codex home has tests of its own.
    files_.should_fail = [next = files_.should_fail](std::string_view name, const Path& path) {
      return path.native().contains("/storage") && next(name, path);
    };
    const bool applied = apply() == "ok";
    files_.should_fail = nullptr;
    if (applied || status().entry_count > 0) {
      EXPECT_EQ(stored(), kSeeded);
    }
    ASSERT_EQ(restore(), "ok");
    ASSERT_EQ(stored(), kOriginal);
  }
}

}  // namespace
}  // namespace orvana
