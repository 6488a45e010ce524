/*
 * Runs the environment inspection against a scripted Codex CLI in a scratch home directory, and
 * checks which install targets and notices come out. Each test sets the script, the settings or a
 * file failure first and then calls inspect(), which reads them all anew. A separate test at the
 * end covers how a typed custom directory is resolved, which needs no CLI.
 */
#include "skill_market/environment.h"

#include "base/crypto.h"
#include "scripted_codex.h"
#include "support/faulty_file_system.h"
#include "support/test_product.h"

namespace orvana {
namespace {

using testing::ElementsAre;
using testing::Field;
using testing::StartsWith;

const std::string kBaseNotice = "新开的 Codex 对话会自动加载技能；如果没有出现，请重启 Codex。";

class SkillEnvironmentTest : public testing::Test {
 protected:
  SkillEnvironment inspect() {
    // A new probe for each call, so that nothing found under an earlier script or failure can
    // reach the next inspection.
    SkillProbe probe(files_);
    return must(inspect_skill_environment(context_, probe, settings_, {}));
  }

  // The id is the kind, a colon and the SHA-256 of the full path, so a target in another directory
  // has another id.
  auto is_target(std::string_view kind, const Path& name) const {
    const std::string path = home_ / name;
    return AllOf(Field(&SkillTarget::path, path),
                 Field(&SkillTarget::id, fmt::format("{}:{}", kind, sha256_hex(path))));
  }

  ScriptedCodex codex_;
  // Refers into codex_, and context_ below refers to the members above it, so the order of
  // declaration matters.
  const ScratchDirectory& home_ = codex_.scratch;
  FaultyFileSystem files_;
  const Product product_ = test_product();
  SecretFilter secrets_{"sk-"};
  CodexContext context_{
      .files = files_, .product = product_, .user_home = home_.path(), .secrets = secrets_};
  SkillEnvironmentSettings settings_{.provider_mode = ProviderMode::kRelay};
};

TEST_F(SkillEnvironmentTest, TargetsFollowTheModeAndLeadThroughNoLink) {
  codex_.script(ScriptedCodex::kListsAll);
  home_.write("deep/real/file", "");
  std::filesystem::create_symlink("deep/real", home_ / "link");
  // The dots are taken out of the text before the link is followed: link/../link becomes link,
  // which leads to deep/real. Following the link first would make link/.. mean deep, where there
  // is no link. The end, new/home, need not exist.
  settings_.custom_codex_home = home_ / "link/../link/./new/home/";
  settings_.default_cwd = fmt::format(" {} ", home_ / "link");

  SkillEnvironment environment = inspect();
  EXPECT_EQ(environment.codex_home, (home_ / "deep/real/new/home").native());
  EXPECT_THAT(environment.targets, ElementsAre(is_target("user", ".agents/skills"),
                                               is_target("codex", "deep/real/new/home/skills"),
                                               is_target("project", "deep/real/.agents/skills")));
  EXPECT_THAT(*environment.targets.at(1).notice, StartsWith("只在「中转」模式下可用"));

  settings_.provider_mode = ProviderMode::kOfficial;
  // A relative working directory gives no project target and adds nothing to the notice. In this
  // mode the custom home is not used either, and .codex takes its place.
  settings_.default_cwd = "relative";
  environment = inspect();
  EXPECT_THAT(environment.targets, ElementsAre(is_target("user", ".agents/skills"),
                                               is_target("codex", ".codex/skills")));
  EXPECT_THAT(*environment.targets.at(1).notice, StartsWith("只在「个人账号」模式下可用"));
  EXPECT_EQ(environment.notice, kBaseNotice);
}

TEST_F(SkillEnvironmentTest, WhatCodexIsNotKnownToScanIsNotOffered) {
  // Codex lists a skill from .agents only, so the target in its own home is dropped and the notice
  // says that places were hidden.
  codex_.script(R"sh(list '"skills":['"$(skill "$HOME/.agents")]")sh");
  SkillEnvironment environment = inspect();
  EXPECT_THAT(environment.targets, ElementsAre(is_target("user", ".agents/skills")));
  EXPECT_EQ(environment.notice, kBaseNotice + " 当前 Codex 版本不支持的安装位置已隐藏。");

  codex_.script("echo []");
  environment = inspect();
  // The CLI was found and gave its version, but without a usable listing no target is offered, not
  // even the user's own.
  EXPECT_TRUE(environment.targets.empty() && environment.cli_version);
  EXPECT_EQ(environment.notice,
            "Codex app-server 返回了无效消息。未完成能力检测，暂不提供安装目录。" + kBaseNotice);

  // Fails each operation on a file named codex, whatever its directory, so that the search finds
  // no CLI.
  files_.should_fail = [](auto, const Path& path) { return path.filename() == "codex"; };
  environment = inspect();
  EXPECT_TRUE(environment.targets.empty() && !environment.cli_path);
  EXPECT_THAT(environment.notice, StartsWith("未找到可用的 Codex CLI"));
}

TEST_F(SkillEnvironmentTest, RuleThatDisablesASkillIsPointedOut) {
  codex_.script(ScriptedCodex::kListsAll);
  // Only a boolean false inside an array of rules counts. The text 'false', the number 0, a
  // missing key and a single table do not, and a file that fails to parse gives no warning even
  // when a complete rule stands before the error.
  const std::pair<const char*, bool> cases[] = {
      {"[[skills.config]]\nenabled = true\n[[skills.config]]\nenabled = false", true},
      {"skills.config = [false, {enabled = 'false'}, {enabled = 0}, {}]", false},
      {"[skills.config]\nenabled = false", false},
      {"[[skills.config]]\nenabled = false\n[broken", false}};
  for (const auto& [config, disables] : cases) {
    home_.write(".codex-morvent/config.toml", config);
    EXPECT_EQ(inspect().notice.contains("含禁用技能的规则"), disables) << config;
  }
}

TEST(CustomSkillTargetTest, IsAbsoluteOrUnderTheHomeDirectory) {
  // The second column holds the path or the error message. "~//etc" must stay below the home
  // directory: joining "/home" with "/etc" as paths would give "/etc".
  const std::pair<const char*, const char*> cases[] = {
      {" /a/./b ", "/a/./b"},
      {"~", "/home"},
      {"~/", "/home"},
      {"~\\a", "/home/a"},
      {"~//etc", "/home/etc"},
      {" \t", "请填写自定义技能安装目录"},
      {"~a", "自定义安装目录必须是绝对路径（或以 ~/ 开头）"},
      {"~/a/../b", "自定义安装目录不能包含 . 或 .."}};
  for (const auto& [text, expected] : cases) {
    const auto path = resolve_custom_skill_target("/home", text);
    EXPECT_EQ(path ? path->native() : path.error(), expected) << text;
  }
  EXPECT_EQ(message_of(resolve_custom_skill_target(std::nullopt, "~")), "无法定位当前用户目录");
}

}  // namespace
}  // namespace orvana
