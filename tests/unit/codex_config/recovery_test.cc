/*
 * Brings a home into a state that the switches refuse, checks that the refusal is listed in both
 * guides, and repairs the home with the guide's own commands. After the repair the same switches
 * have to succeed, with the user's additions and login still there. The messages and section
 * headings here must agree with the guides word for word, since a heading selects the commands
 * that run.
 */
#include "codex_config/locale_override.h"
#include "codex_config/recovery_guide.h"

// Each refusal that ordinary use can lead to, and its repair from the guide.

namespace orvana {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

const std::string kAfresh = "Start afresh";
const std::string kTakeBack = "Take the personal home back";
const std::string kNewLogin = R"({"tokens": {"access_token": "refreshed"}})";

// A prefix is compared because details may follow the message, whereas the guides have to list the
// fixed part.
void expect_listed_refusal(const Result<>& result, const std::string& message) {
  EXPECT_THAT(message_of(result), StartsWith(message));
  expect_listed(message);
}

// The commands of a section, in the order in which they stand.
std::vector<std::string> shell_blocks(const std::string& guide) {
  std::vector<std::string> blocks;
  // The closing fence is searched from start + 5, past the opening one, which would otherwise
  // match itself. Blocks keep their opening fence, which does no harm as they are only compared.
  for (size_t start = guide.find("```sh"); start != guide.npos;
       start = guide.find("```sh", start + 1)) {
    blocks.push_back(guide.substr(start, guide.find("```", start + 5) - start));
  }
  return blocks;
}

TEST(RecoveryTest, BothGuidesGiveTheSameCommands) {
  EXPECT_EQ(shell_blocks(chinese_recovery_guide()), shell_blocks(recovery_guide()));
  // Pins the count too, since two guides without a single block would also compare as equal.
  EXPECT_EQ(shell_blocks(recovery_guide()).size(), 3);
}

struct Mishap {
  std::string message;
  void (*happen)(TestHome&);
};

TEST(RecoveryTest, ARelayHomeStartsAfresh) {
  const Mishap mishaps[] = {
      {"中转配置目录中的 auth.json 或模型目录被外部修改，已停止写入以避免覆盖",
       [](TestHome& home) { home.remove(kAuth); }},
      {"中转配置目录中的 auth.json 或模型目录被外部修改，已停止写入以避免覆盖",
       [](TestHome& home) { home.write(kAuth, kLogin); }},
      {"中转配置目录的 config.toml 已不再使用中转服务商，已停止写入以避免覆盖",
       [](TestHome& home) { home.replace(kConfig, "\"codex_relay\"", "\"openai\""); }},
      {"读取配置快照状态失败", [](TestHome& home) { home.remove(home.backups("backup-")[0]); }},
      {"启动器活动配置状态无效", [](TestHome& home) { home.write(kActive, ""); }},
  };
  for (const Mishap& mishap : mishaps) {
    TestHome home(TestHome::kDedicated);
    must(home.switch_to_relay());
    // Without a key in the request, the switch after the repair has to find the bound one, and the
    // comparison with kKey below proves that the repair kept it.
    home.request.api_key.reset();
    home.append(kConfig, kTrustEntry);
    mishap.happen(home);
    expect_listed_refusal(home.switch_to_relay(), mishap.message);

    follow_guide(home, {kAfresh});
    must(home.switch_to_relay());
    EXPECT_EQ(read_auth_api_key(home.context, home.path), kKey);
    EXPECT_THAT(*home.read(kConfig), HasSubstr(kTrustEntry));
  }
}

TEST(RecoveryTest, APersonalHomeThatChangedOnTheRelayIsTakenBack) {
  const std::string edited = "检测到切换后配置已被手动修改，已停止恢复以避免静默覆盖";
  const Mishap mishaps[] = {
      {edited, [](TestHome& home) { home.append(kConfig, kTrustEntry); }},
      {edited, [](TestHome& home) { home.append(kConfig, "[typo"); }},
      {edited, [](TestHome& home) { home.remove(kAuth); }},
      {"缺少有效的启动器活动状态", [](TestHome& home) { home.remove(kActive); }},
  };
  for (const Mishap& mishap : mishaps) {
    TestHome home;
    must(home.switch_to_relay());
    mishap.happen(home);
    const Files changed = home.state();
    expect_listed_refusal(home.switch_to_official(), mishap.message);
    if (mishap.message == edited) expect_listed_refusal(home.switch_to_relay(), kEdited);
    // Neither refusal may have altered the home, or the guide would start from something other
    // than what the user had.
    EXPECT_EQ(home.state(), changed);

    follow_guide(home, {kTakeBack});
    // This addition comes between the two repairs. It must survive the second one and the round
    // trip after it, so the final config is exactly the user's own with this entry once at its
    // end.
    home.append(kConfig, kTrustEntry);
    follow_guide(home, {kAfresh});
    must(home.switch_to_official());
    must(home.switch_to_relay());
    must(home.switch_to_official());
    EXPECT_EQ(home.read(kConfig), kOwnConfig + kTrustEntry);
    EXPECT_EQ(home.read(kAuth), kLogin);
    // The config as it was before the repair has to survive in a kept copy, so that following the
    // guide loses no edit.
    EXPECT_THAT(home.user.files(),
                testing::Contains(testing::Pair(HasSubstr("/kept-"), changed.at(kConfig))));
  }
}

TEST(RecoveryTest, APersonalHomeWithoutAnOfficialSnapshotIsTakenBackToo) {
  TestHome home;
  must(home.switch_to_relay());
  home.remove(kSnapshot);
  home.append(kConfig, kTrustEntry);
  expect_listed_refusal(home.switch_to_official(), kEdited);
  follow_guide(home, {kTakeBack, kAfresh});
  must(home.switch_to_official());
  EXPECT_THAT(*home.read(kConfig), HasSubstr(kTrustEntry));
  EXPECT_THAT(*home.read(kConfig), testing::Not(HasSubstr("codex_relay")));
}

TEST(RecoveryTest, ARefreshedLoginIsNeverTradedForTheOldSnapshot) {
  const Mishap histories[] = {
      {kEdited,
       [](TestHome& home) {
         must(home.switch_to_relay());
         must(home.switch_to_official());
       }},
      {kEdited,
       [](TestHome& home) {
         must(ensure_desktop_locale_override(home.context, home.custom, "zh-CN"));
       }},
      {"原始恢复快照与当前官方配置不同，检测到恢复后的修改；已停止切换以避免后续恢复丢失数据",
       [](TestHome& home) { must(ensure_desktop_locale_override(home.context, home.custom, {})); }},
  };
  for (const Mishap& history : histories) {
    TestHome home;
    history.happen(home);
    // Stands for a login renewed after the official files were recorded. Switching to the relay is
    // refused, as a later restore could bring back the older login, while switching to official
    // still succeeds.
    home.write(kAuth, kNewLogin);
    expect_listed_refusal(home.switch_to_relay(), history.message);
    must(home.switch_to_official());

    follow_guide(home, {kAfresh});
    must(home.switch_to_relay());
    must(home.switch_to_official());
    EXPECT_EQ(home.read(kAuth), kNewLogin);
  }
}

TEST(RecoveryTest, ASyncAcceptsCodexsAdditionsAndLetsTheLanguageBeSet) {
  TestHome home(TestHome::kDedicated);
  must(home.switch_to_relay());
  home.append(kConfig, kTrustEntry);
  expect_listed_refusal(ensure_desktop_locale_override(home.context, {}, "zh-CN"), kEdited);
  // The relay switch accepts the added entry and records the config anew. That is why the same
  // language call, refused a moment ago, goes through afterwards.
  must(home.switch_to_relay());
  must(ensure_desktop_locale_override(home.context, {}, "zh-CN"));
  EXPECT_THAT(*home.read(kConfig), HasSubstr(kTrustEntry));
}

TEST(RecoveryTest, CorrectingATypoIsEnough) {
  TestHome personal;
  personal.append(kConfig, "\n[typo");
  expect_listed_refusal(personal.switch_to_relay(),
                        "现有 config.toml 存在语法错误，已中止写入保护原文件");
  // Completes the line to [typo], an empty table and valid TOML, so nothing but the user's own
  // correction is needed.
  personal.append(kConfig, "]");
  must(personal.switch_to_relay());

  TestHome relay(TestHome::kDedicated);
  must(relay.switch_to_relay());
  relay.append(kConfig, "\n[typo");
  EXPECT_THAT(message_of(relay.switch_to_relay()), HasSubstr("已不再使用中转服务商"));
  relay.append(kConfig, "]");
  must(relay.switch_to_relay());
}

}  // namespace
}  // namespace orvana
