#include "config/settings_file.h"

#include "support/faulty_file_system.h"
#include "support/results.h"
#include "support/scratch_directory.h"

namespace orvana {
namespace {

using testing::AnyOf;
using testing::Contains;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Pair;
using testing::StartsWith;

constexpr char kFile[] = "launcher-config.json";
constexpr char kBackup[] = "launcher-config.json.bak";
constexpr char kGood[] = R"({"preferred_model": "good", "unknown": {"a": [1]}})";

class SettingsFileTest : public testing::Test {
 protected:
  PersistedConfig load() { return load_persisted_config(files_, scratch_ / kFile, "/home/li"); }

  Result<Written> save(const std::string& model) {
    return save_persisted_config(files_, scratch_ / kFile, {.preferred_model = model});
  }

  void start_with(FileContents file, FileContents backup) {
    for (const auto& [name, bytes] : scratch_.files()) std::filesystem::remove(scratch_ / name);
    if (file) scratch_.write(kFile, *file);
    if (backup) scratch_.write(kBackup, *backup);
  }

  ScratchDirectory scratch_;
  FaultyFileSystem files_;
};

TEST_F(SettingsFileTest, FirstStartWritesNothingAndEachSaveBacksUpTheOneBefore) {
  const PersistedConfig config = load();
  EXPECT_EQ(config.config_notice, std::nullopt);
  EXPECT_EQ(config.codex_home_layout, 1);
  EXPECT_TRUE(scratch_.files().empty());

  must(save("第一"));
  const std::string first = *scratch_.read(kFile);
  EXPECT_THAT(first, StartsWith("{\n  \"selected_endpoint_id\": null,\n"));
  EXPECT_THAT(first, HasSubstr("\"第一\""));
  EXPECT_EQ(scratch_.read(kBackup), first);
  must(save("第二"));
  EXPECT_EQ(scratch_.read(kBackup), first);
  EXPECT_EQ(load().preferred_model, "第二");
}

TEST_F(SettingsFileTest, DamagedFileIsKeptAsideAndRepairedFromItsBackup) {
  const std::string damaged[] = {
      "",
      "\xFF\xFE",
      "null",
      "{} x",
      R"({"no_proxy": null})",
      R"({"no_proxy": true, "no_proxy": true})",
      R"({"provider_mode": "Relay"})",
      R"({"codex_home_layout": 4294967296})",
      R"({"available_models": [null]})",
      R"({"model_capabilities": [{"model_id": "m"}]})",
      "{\"unknown\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
  };
  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(bytes.substr(0, 60));
    start_with(bytes, kGood);
    const PersistedConfig config = load();
    EXPECT_EQ(config.preferred_model, "good");
    EXPECT_THAT(*config.config_notice, StartsWith("启动器设置损坏或丢失，已从备份恢复。"));
    EXPECT_EQ(scratch_.read(kFile), kGood);
    EXPECT_THAT(
        scratch_.files(),
        Contains(Pair(MatchesRegex(R"(launcher-config\.json\.corrupt-[0-9a-f]{8}-)"
                                   "[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"),
                      bytes)));
  }
}

TEST_F(SettingsFileTest, MissingFileIsRestored) {
  start_with(std::nullopt, kGood);
  EXPECT_THAT(*load().config_notice, StartsWith("启动器设置损坏或丢失"));
  EXPECT_EQ(scratch_.read(kFile), kGood);
}

TEST_F(SettingsFileTest, WithoutAGoodBackupNothingIsTouchedUntilASaveKeepsBothAside) {
  start_with("bad file", "bad backup");
  const auto before = scratch_.files();
  const PersistedConfig config = load();
  EXPECT_THAT(*config.config_notice, StartsWith("启动器设置无法读取，且没有可用备份"));
  EXPECT_EQ(scratch_.files(), before);

  must(save_persisted_config(files_, scratch_ / kFile, config));
  const auto after = scratch_.files();
  EXPECT_THAT(after, Contains(Pair(StartsWith("launcher-config.json.corrupt-"), "bad file")));
  EXPECT_THAT(after, Contains(Pair(StartsWith("launcher-config.json.bak.corrupt-"), "bad backup")));
  EXPECT_EQ(scratch_.read(kBackup), scratch_.read(kFile));
  EXPECT_EQ(load().config_notice, std::nullopt);
}

TEST_F(SettingsFileTest, ADamagedBackupIsKeptAsideBeforeAGoodFileReplacesIt) {
  start_with(kGood, "bad backup");
  must(save("new"));
  EXPECT_THAT(scratch_.files(),
              Contains(Pair(StartsWith("launcher-config.json.bak.corrupt-"), "bad backup")));
  EXPECT_EQ(scratch_.read(kBackup), kGood);
}

TEST_F(SettingsFileTest, WhatCannotBeReadIsNeverOverwritten) {
  start_with(std::nullopt, kGood);
  std::filesystem::create_directory(scratch_ / kFile);
  const PersistedConfig config = load();
  EXPECT_EQ(config.preferred_model, "good");
  EXPECT_EQ(config.config_notice,
            "已读取启动器设置备份，但未能修复原文件：无法读取原设置文件：Is a directory。"
            "请检查设置目录权限。");
  EXPECT_EQ(message_of(save("new")), "无法读取原设置，未覆盖文件：Is a directory");

  std::filesystem::remove(scratch_ / kBackup);
  std::filesystem::rename(scratch_ / kFile, scratch_ / kBackup);
  EXPECT_EQ(message_of(save("new")), "无法读取设置备份，未保存更改：Is a directory");
  EXPECT_TRUE(scratch_.files().empty());
}

TEST_F(SettingsFileTest, NoFailureOfALoadOrASaveLosesWhatTheFileHeld) {
  const std::pair<const char*, const char*> starts[] = {
      {kGood, "{}"}, {"bad file", kGood}, {"bad file", "bad backup"}};
  for (const auto& [file, backup] : starts) {
    for (size_t operation = 0;; ++operation) {
      SCOPED_TRACE(fmt::format("{} and {}, operation {}", file, backup, operation));
      start_with(file, backup);
      files_.fail_operation(operation);
      load();
      const auto saved = save("new");

      EXPECT_THAT(scratch_.files(), Contains(Pair(testing::_, file)));
      if (std::string_view(backup) == "bad backup") {
        EXPECT_THAT(scratch_.files(), Contains(Pair(testing::_, backup)));
      }
      const std::string now = *scratch_.read(kFile);
      const auto is_new = testing::AllOf(HasSubstr("\"new\""), testing::EndsWith("}"));
      EXPECT_THAT(now, saved ? testing::Matcher<std::string>(is_new) : AnyOf(file, kGood, is_new));
      if (!files_.has_failed()) break;
    }
  }
}

TEST(CodexHomeLayoutTest, OnlyAnOldRecordWithABoundKeyMovesToThePersonalHome) {
  const struct {
    const char* json;
    std::optional<Path> user_home;
    std::optional<std::string> home;
    uint32_t layout;
  } cases[] = {
      {R"({"masked_api_key": ""})", "/home/li", "/home/li/.codex", 1},
      {R"({"masked_api_key": "k", "custom_codex_home": " "})", "/home/li", "/home/li/.codex", 1},
      {R"({"masked_api_key": "k"})", std::nullopt, std::nullopt, 0},
      {R"({"masked_api_key": "k", "custom_codex_home": "/x"})", "/home/li", "/x", 1},
      {R"({"masked_api_key": "k", "provider_mode": "official"})", "/home/li", std::nullopt, 1},
      {R"({"masked_api_key": "k", "codex_home_layout": 7})", "/home/li", std::nullopt, 7},
      {"{}", std::nullopt, std::nullopt, 1},
  };
  for (const auto& [json, user_home, home, layout] : cases) {
    SCOPED_TRACE(json);
    auto config = must(from_json_text<PersistedConfig>(json));
    migrate_codex_home_layout(config, user_home);
    EXPECT_EQ(config.custom_codex_home, home);
    EXPECT_EQ(config.codex_home_layout, layout);
  }
}

}  // namespace
}  // namespace orvana
