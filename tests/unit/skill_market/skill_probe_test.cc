/*
 * Runs the skill probe on a shell script in place of the real tool and checks the version and the
 * skill roots that it reports. A test writes a script, calls the probe and compares the roots or
 * the error message. The version is a separate part of the result, because it stays known when the
 * server fails after it. Time limits come from times_, and file operations pass through a file
 * system that can be told to fail.
 */
#include "skill_market/skill_probe.h"

#include "base/text.h"
#include "scripted_codex.h"
#include "support/faulty_file_system.h"
#include "support/waiting.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;
using enum SkillRoot;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

class SkillProbeTest : public testing::Test {
 protected:
  // Each call builds a new SkillProbe, so no result is carried over from an earlier one. The
  // temporary directory must be empty afterwards, whether the probe succeeded or not.
  CodexSkillProbe inspect(std::stop_token stop = {}) {
    CodexSkillProbe probe = SkillProbe(files_, times_).inspect_cli(codex_.path(), std::move(stop));
    EXPECT_TRUE(std::filesystem::is_empty(codex_.scratch / "tmp"));
    return probe;
  }

  ScriptedCodex codex_;
  FaultyFileSystem files_;
  // A test about a timeout lowers the limit that it is about, so the message shows which one was
  // reached.
  SkillProbeTimes times_{kPatience, kPatience, kPatience};
};

TEST_F(SkillProbeTest, ToolSeesNothingOfTheUserAndLeavesNoProcess) {
  for (const char* name : {"OPENAI_API_KEY", "CODEX_SQLITE_HOME", "HOME", "XDG_STATE_HOME"}) {
    codex_.environment.set(name, "/private-to-the-user");
  }
  // The script notes its environment and arguments, starts a child that outlives the answer, and
  // then waits for it. The probe therefore has to end both by itself.
  codex_.script(fmt::format(R"(env > "$OUT/env"; echo "$*" > "$OUT/heard"
                               sleep 300 & echo $! > "$OUT/child"; {}; wait)",
                            ScriptedCodex::kListsAll));
  const CodexSkillProbe probe = inspect();
  EXPECT_EQ(probe.version, "codex 1");
  // The script lists the project first and CODEX_HOME last, so this order is the probe's own.
  EXPECT_THAT(must(probe.roots), ElementsAre(kCodexHome, kUser, kProject));
  EXPECT_THAT(*codex_.scratch.read("env"), Not(HasSubstr("private-to-the-user")));

  const std::string heard = *codex_.scratch.read("heard");
  EXPECT_THAT(heard, StartsWith(R"(app-server -c analytics.enabled=false
{"id":1,"method":"initialize","params":{"capabilities":{"experimentalApi":true},"clientInfo":{"name":"launcher_skill_probe","version":"1.0.0"}}}
{"method":"initialized","params":{}}
{"id":2,"method":"skills/list","params":{"cwds":["/)"));
  EXPECT_THAT(heard, testing::EndsWith("/project\"],\"forceReload\":true}}\n"));
  // A process that is gone has no such file, and one that ended but was not yet collected has an
  // empty command line. Both read as empty here.
  const Path child = fmt::format("/proc/{}/cmdline", trim(*codex_.scratch.read("child")));
  EXPECT_TRUE(eventually([&] { return files_.read(child).value_or("").empty(); }));
}

TEST_F(SkillProbeTest, RootCountsOnlyWhenItsOwnSkillIsListedAsEnabled) {
  // The first two messages are not the answer to request 1: one is a question with the same
  // number, the other has a string as its id. Of the skills, one is no object, one is disabled,
  // one has a relative path and one another name, which leaves the one below HOME. The error
  // concerns a path elsewhere and does no harm.
  codex_.script(R"sh(echo '{"id":1,"method":"question"}'; echo '{"id":"1"}'
      list '"errors":[{"path":"/elsewhere"}],"skills":[1,'"$(skill "$CODEX_HOME" false),$(
        skill .agents),$(skill "$PWD/.agents" | sed s/launcher/other/),$(skill "$HOME/.agents")]")sh");
  EXPECT_THAT(must(inspect().roots), ElementsAre(kUser));
}

TEST_F(SkillProbeTest, VersionThatCannotBeTrustedEndsTheProbe) {
  // The third case prints 5 + 1,019 = 1,024 characters. The output of yes has no end, so the size
  // limit has to stop it. In the last case "codex " fills bytes 0 to 5, which puts the bad byte at
  // 6.
  const std::pair<const char*, const char*> cases[] = {
      {"echo Codex 1", "Codex CLI 未返回可识别的版本信息"},
      {"echo codex 1; exit 1", "Codex CLI 未返回可识别的版本信息"},
      {"printf codex%01019d 1", "Codex CLI 未返回可识别的版本信息"},
      {"yes codex", "Codex CLI 版本输出超过限制"},
      {"printf 'codex \\377'", "invalid UTF-8 at byte 6"},
  };
  for (const auto& [script, message] : cases) {
    codex_.script(ScriptedCodex::kListsAll, script);
    const CodexSkillProbe probe = inspect();
    EXPECT_EQ(message_of(probe.roots), message) << script;
    EXPECT_EQ(probe.version, std::nullopt);
  }
}

TEST_F(SkillProbeTest, ServerThatMisbehavesFailsTheProbeButKeepsTheVersion) {
  // A line of 262,143 characters and its newline make 262,144 bytes, which is still read and
  // passed over; one more is too much. The lines of 1,000 bytes are each small, so there it is the
  // sum that counts. An error entry fails the probe if it has no path or one below the HOME of the
  // probe, unlike the one elsewhere in the test before.
  const std::pair<const char*, const char*> cases[] = {
      {R"(printf '{"id":1,"result":1}')", "Codex app-server 在返回技能能力前结束输出"},
      {"printf '%262143s\\n' {}", "Codex app-server 在返回技能能力前结束输出"},
      {"printf '%262144s\\n' {}", "Codex app-server 输出超过探测限制"},
      {"yes \"$(printf %999s {})\"", "Codex app-server 输出超过探测限制"},
      {"echo", "Codex app-server 协议无效: "},
      {"printf '%200000s\\n' | tr ' ' [", "Codex app-server 协议无效: "},
      {"echo []", "Codex app-server 返回了无效消息"},
      {R"(respond '"error":{"code":1}')", R"(Codex app-server 不支持技能探测请求: {"code":1})"},
      {R"(respond '"other":1')", "Codex app-server 响应缺少 result"},
      {R"(respond '"result":null')", "Codex skills/list 响应缺少 data"},
      {R"(respond '"result":{"data":[{"cwd":"/"}]}')", "Codex skills/list 未返回独立项目的结果"},
      {R"(list '"errors":[{}]')", "Codex skills/list 返回技能读取错误"},
      {R"(list '"errors":[{"path":"'$HOME/gone'"}]')", "Codex skills/list 返回技能读取错误"},
      {R"(list '"errors":[]')", "Codex skills/list 响应缺少 skills"},
  };
  for (const auto& [script, message] : cases) {
    codex_.script(script);
    const CodexSkillProbe probe = inspect();
    EXPECT_THAT(message_of(probe.roots), StartsWith(message)) << script;
    EXPECT_EQ(probe.version, "codex 1");
  }
}

TEST_F(SkillProbeTest, ToolThatHangsIsGivenUp) {
  codex_.script("sleep 300");
  // The StopSoon object lives until the end of the full expression, and so for the whole probe.
  EXPECT_EQ(message_of(inspect(StopSoon().token()).roots), "操作已取消");
  times_.whole_probe = 2s;
  EXPECT_EQ(message_of(inspect().roots), "Codex 独立技能能力探测超时");

  codex_.script("", "sleep 300");
  times_ = {.version_step = 50ms, .whole_probe = kPatience};
  EXPECT_EQ(message_of(inspect().roots), "Codex CLI 版本探测超时");
}

TEST_F(SkillProbeTest, OnlyARecentSuccessOfTheSameVersionIsReused) {
  // This calls the given probe directly, since inspect() would build a new one and also demand an
  // empty temporary directory, which the failed removal below does not leave.
  const auto outcome = [&](SkillProbe& probe, std::string_view server, std::string_view version) {
    codex_.script(server, version);
    return message_of(probe.inspect_cli(codex_.path(), {}).roots);
  };
  SkillProbe probe(files_, times_);
  files_.should_fail = [](std::string_view name, const Path&) { return name == "remove_all"; };
  EXPECT_THAT(outcome(probe, ScriptedCodex::kListsAll, "echo codex 1"),
              StartsWith("清理独立技能探测目录失败: "));
  files_.should_fail = nullptr;
  // A server that exits at once can succeed only through a remembered result. Here it fails, so
  // the probe whose cleanup failed was not remembered.
  EXPECT_NE(outcome(probe, "exit", "echo codex 1"), "ok");
  EXPECT_EQ(outcome(probe, ScriptedCodex::kListsAll, "echo codex 1"), "ok");
  EXPECT_NE(outcome(probe, "exit", "echo codex 2"), "ok");
  // The success of version 1 is still remembered after version 2 has failed.
  EXPECT_EQ(outcome(probe, "exit", "echo codex 1"), "ok");

  times_.cache_lifetime = 0s;
  SkillProbe forgetful(files_, times_);
  EXPECT_EQ(outcome(forgetful, ScriptedCodex::kListsAll, "echo codex 1"), "ok");
  EXPECT_NE(outcome(forgetful, "exit", "echo codex 1"), "ok");
}

}  // namespace
}  // namespace orvana
