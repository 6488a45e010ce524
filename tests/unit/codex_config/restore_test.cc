#include "codex_config/home_fixture.h"
#include "codex_config/locale_override.h"
#include "codex_config/snapshots.h"
#include "codex_config/state_records.h"

namespace orvana {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

TEST(RestoreTest, APersonalHomeComesBackByteForByte) {
  TestHome home;
  for (int round = 0; round < 2; ++round) {
    must(home.switch_to_relay());
    EXPECT_EQ(home.read(kOfficial), std::nullopt);
    must(home.switch_to_relay());
    must(home.switch_to_official());
    EXPECT_EQ(home.read(kConfig), kOwnConfig);
    EXPECT_EQ(home.read(kAuth), kLogin);
    EXPECT_EQ(home.read(kCatalog), std::nullopt);
    EXPECT_EQ(home.read(kActive), std::nullopt);
    EXPECT_EQ(home.permissions(kOfficial), 0600);
  }
  const Files restored = home.user.files();
  EXPECT_EQ(must(restore_official_config(home.context, home.custom)).auth_mode, "chatgpt");
  EXPECT_EQ(home.user.files(), restored);
}

// At the next start only the snapshots hold the login, and whichever reader comes first holds it.
TEST(RestoreTest, EveryReaderOfASnapshotHoldsTheLoginInIt) {
  TestHome home;
  must(home.switch_to_relay());
  const std::function<void(const CodexContext&)> readers[] = {
      [&](const CodexContext& context) { must(validate_snapshot(context, home.path / kSnapshot)); },
      [&](const CodexContext& context) {
        must(checked_config_states(context, must(capture_managed_files(context, home.path))));
      },
  };
  for (const auto& read : readers) {
    SecretFilter secrets("sk-");
    const CodexContext context{home.files, home.product, home.context.clock, home.user.path(),
                               secrets};
    read(context);
    EXPECT_FALSE(secrets.mask(kLogin).contains("personal-token"));
  }
}

TEST(RestoreTest, TheDedicatedHomeStaysOnTheRelay) {
  TestHome home(TestHome::kDedicated);
  must(home.switch_to_relay());
  const Files before = home.user.files();
  must(home.switch_to_official());
  EXPECT_EQ(home.user.files(), before);
}

TEST(RestoreTest, DamagedBookkeepingStopsBothWays) {
  const std::string manifest = kSnapshot + "snapshot.json";
  const struct {
    std::string file, from, to, message;
  } cases[] = {
      {kSnapshot + kAuth, "personal", "other", "auth.json 配置快照校验失败，已拒绝恢复"},
      {manifest, "{", "{\"x\": 1,", "配置快照清单无效："},
      {manifest, "1", "7", "不支持的配置快照版本：7"},
      {manifest, "false", "true", "配置快照清单与文件内容不一致，已拒绝恢复"},
      {manifest, "_sha256\": \"", "_sha256\": \"0", "config.toml 配置快照缺少有效哈希，已拒绝恢复"},
      {manifest, "null", "\"\"", "模型目录快照清单包含不存在文件的哈希"},
      {kActive, "{", "{\"version\": 2,", "启动器活动配置状态无效："},
      {kActive, "2", "3", "不支持的启动器活动配置状态版本：3"},
      {kActive, "backup-", "backup-/../backup-", "启动器活动配置来源无效"},
      {kActive, "_sha256\": \"", "_sha256\": \"0", "启动器活动配置状态包含无效哈希"},
  };
  const auto expect_refusal = [](const std::string& message, const auto& damage) {
    TestHome home;
    must(home.switch_to_relay());
    damage(home);
    const Files before = home.user.files();
    EXPECT_THAT(message_of(home.switch_to_official()), StartsWith(message));
    EXPECT_THAT(message_of(home.switch_to_relay()), StartsWith(message));
    EXPECT_EQ(home.user.files(), before) << message;
  };
  for (const auto& test : cases) {
    expect_refusal(test.message,
                   [&](TestHome& home) { home.replace(test.file, test.from, test.to); });
  }
  expect_refusal("敏感配置快照权限过宽：", [](TestHome& home) {
    must(home.files.set_permissions(home.path / kSnapshot / kAuth, 0640));
  });
  expect_refusal("旧版配置快照为空或不完整，已拒绝恢复", [&](TestHome& home) {
    home.remove(kSnapshot);
    home.write(kSnapshot + kCatalog, "{}");
  });
  expect_refusal("启动器活动配置来源缺少现代快照清单", [](TestHome& home) {
    home.remove(home.backups("backup-").at(0) / "snapshot.json");
  });
  expect_refusal("官方与中转配置状态冲突",
                 [](TestHome& home) { home.write(kOfficial, R"({"version": 1})"); });
}

TEST(RestoreTest, WithOnlyALegacySnapshotTheLoginComesFromTheSwitchesOwnBackup) {
  TestHome home;
  home.write(kSnapshot + kAuth, "an old login");
  for (int round = 0; round < 2; ++round) {
    must(home.switch_to_relay());
    must(home.switch_to_official());
    EXPECT_EQ(home.read(kConfig),
              "model = \"alpha\"\n\n[mcp_servers.docs.env]\nPAT = \"personal-pat\"\n");
    EXPECT_EQ(home.read(kAuth), kLogin);
    EXPECT_EQ(home.read(kCatalog), std::nullopt);
    EXPECT_EQ(home.read(kActive), std::nullopt);
  }
  home.append(kAuth, " ");
  EXPECT_EQ(message_of(home.switch_to_relay()), kEdited);
}

TEST(RestoreTest, AnUntrackedHomeIsCleanedOnlyOfWhatIsProvablyOurs) {
  const std::string unproven =
      "没有完整官方快照，且当前中转配置不具备可验证的启动器特征；未修改任何文件";
  const struct {
    std::string from, to, message;
  } refusals[] = {
      {"wire_api", "env_key = 'K'\nwire_api", unproven},
      {"\"file\"", "\"keyring\"", unproven},
      {"国内", "我的", unproven},
      {"= true", "= 1", unproven},
      {"model =", "model", "config.toml 语法无效，已停止保守清理: "},
      {"alpha", "\xFF", "读取 config.toml 失败: "},
  };
  TestHome home(TestHome::kDedicated);
  must(home.switch_to_relay());
  home.remove(kBackups);
  const std::string ours = *home.read(kConfig);
  for (const auto& test : refusals) {
    home.replace(kConfig, test.from, test.to);
    const Files before = home.user.files();
    EXPECT_THAT(message_of(restore_official_config(home.context, {})), StartsWith(test.message));
    EXPECT_EQ(home.user.files(), before);
    home.write(kConfig, ours);
  }

  home.replace(kConfig, (home.path / kCatalog).native(), "/mine.json");
  home.append(kConfig, "[model_providers.mine]\n");
  must(restore_official_config(home.context, {}));
  EXPECT_EQ(home.read(kConfig),
            "model = \"alpha\"\nmodel_catalog_json = \"/mine.json\"\n\n[model_providers.mine]\n");
  EXPECT_NE(home.read(kCatalog), std::nullopt);
}

Result<> set_locale(TestHome& home, std::optional<std::string_view> locale) {
  return ensure_desktop_locale_override(home.context, home.custom, locale);
}

TEST(LocaleOverrideTest, ItsOwnWritesNeverCountAsEdits) {
  TestHome home;
  must(set_locale(home, " zh-CN "));
  EXPECT_EQ(read_desktop_locale_override(home.context, home.custom), "zh-CN");
  EXPECT_EQ(home.permissions(kConfig), 0600);
  must(home.switch_to_relay());
  const Files before = home.user.files();
  must(set_locale(home, "zh-CN"));
  EXPECT_EQ(home.user.files(), before);

  must(set_locale(home, std::nullopt));
  EXPECT_EQ(read_desktop_locale_override(home.context, home.custom), std::nullopt);
  EXPECT_THAT(*home.read(kConfig), testing::Not(HasSubstr("desktop")));
  must(home.switch_to_official());
  EXPECT_EQ(home.read(kConfig), kOwnConfig);

  must(set_locale(home, "zh-CN"));
  must(restore_official_config(home.context, home.custom));
  EXPECT_EQ(home.read(kConfig), kOwnConfig);
}

TEST(LocaleOverrideTest, OnlyItsOwnKeyChanges) {
  const struct {
    FileContents before;
    std::string locale;
    FileContents after;
  } cases[] = {
      {std::nullopt, "", std::nullopt},
      {" \u3000\n", "zh-CN", "[desktop]\nlocaleOverride = \"zh-CN\"\n"},
      {"desktop.localeOverride = 1", "zh-CN", "[desktop]\nlocaleOverride = \"zh-CN\"\n"},
      {"[desktop]\nlocaleOverride = 'x'\nzoom = 2", " ", "[desktop]\nzoom = 2\n"},
      {"desktop = 1 # mine", "", "desktop = 1 # mine"},
  };
  for (const auto& test : cases) {
    TestHome home(TestHome::kDedicated);
    if (test.before) home.write(kConfig, *test.before);
    must(set_locale(home, test.locale));
    EXPECT_EQ(home.read(kConfig), test.after);
  }
}

TEST(LocaleOverrideTest, ARefusalWritesNothing) {
  const struct {
    std::string file, bytes, message;
  } cases[] = {
      {kConfig, "desktop = 'x'", "desktop 配置不是表，已停止语言写入"},
      {kConfig, "model_provider = 'codex_relay'", "缺少有效的中转活动状态，已停止语言写入"},
      {kConfig, "[", "现有 config.toml 存在语法错误"},
      {kSnapshot + kAuth, "{}", "旧版快照无法证明当前官方配置归属，已停止语言写入"},
      {kActive, R"({"version": 1})", kEdited},
  };
  for (const auto& test : cases) {
    TestHome home;
    home.write(test.file, test.bytes);
    const Files before = home.user.files();
    EXPECT_THAT(message_of(set_locale(home, "zh-CN")), StartsWith(test.message));
    EXPECT_EQ(home.user.files(), before);
  }
}

}  // namespace
}  // namespace orvana
