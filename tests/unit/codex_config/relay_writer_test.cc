/*
 * Checks what the relay switch writes into a home, what it keeps of the user's config and what it
 * refuses to touch. Most tests prepare a TestHome, switch, and compare files byte for byte or
 * search the printed TOML. Refusals are followed by a comparison of the whole user directory, so a
 * stray backup or temporary file counts as a failure. The last tests cover the home prepared for a
 * remote turn, which is either the home itself or a separate one inside it.
 */
#include "base/crypto.h"
#include "codex_config/home_fixture.h"
#include "codex_config/phone_home.h"
#include "model_capabilities/directory.h"

namespace orvana {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

const std::string kKeyFile =
    "{\n  \"OPENAI_API_KEY\": \"" + kKey + "\",\n  \"auth_mode\": \"apikey\"\n}";
const std::string kSyntax = "现有 config.toml 存在语法错误，已中止写入保护原文件: ";

// "alpha" takes the effort "high"; "beta" does not speak Responses.
std::vector<ModelCapabilityRecord> declared_models(UnixSeconds now) {
  const Json list = must(parse_json(R"([
    {"id": "alpha", "orvana": {"relay": {"protocols": {"responses": true},
      "reasoning": {"parameter": "reasoning.effort", "efforts": ["high"]}}}},
    {"id": "beta", "orvana": {"relay": {"protocols": {"responses": false}}}}])"));
  return must(parse_model_directory(list, "test", now));
}

std::string repeat(std::string_view text, size_t count) {
  std::string repeated;
  while (count-- > 0) repeated += text;
  return repeated;
}

TEST(RelayWriterTest, AMissingHomeGetsTheRelaysFilesAndTheirRecord) {
  TestHome home(TestHome::kDedicated);
  home.request.base_url = " HTTPS://relay.test/ ";
  home.request.api_key = " " + kKey + "\n";
  home.request.preferred_model = " beta ";
  const auto applied = must(apply_relay_config_internal(home.context, home.request, {}));
  EXPECT_EQ(applied.model, "beta");
  EXPECT_EQ(applied.applied.unconfirmed, std::nullopt);
  const auto report = must(inspect_codex_config(home.context, home.request.custom_codex_home));
  EXPECT_EQ(report.active_mode, ActiveMode::kRelay);
  // The whole file is compared, so this also fixes the order of the keys, which is alphabetical
  // within each table.
  EXPECT_EQ(home.read(kConfig), fmt::format(R"(cli_auth_credentials_store = "file"
model = "beta"
model_catalog_json = "{}"
model_provider = "codex_relay"

[model_providers.codex_relay]
base_url = "https://relay.test/v1"
name = "Codex 国内直连中转"
requires_openai_auth = true
wire_api = "responses"
)",
                                            home.path / kCatalog));
  EXPECT_EQ(home.read(kAuth), kKeyFile);
  EXPECT_EQ(home.read(kBoundKey), kKeyFile);
  EXPECT_EQ(must(parse_json(*home.read(kCatalog)))["models"][1]["slug"], "beta");
  EXPECT_EQ(home.permissions(kBackups), 0700);
  for (const auto& name : {kConfig, kAuth, kBoundKey, kActive}) {
    EXPECT_EQ(home.permissions(name), 0600) << name;
  }

  // A later switch finds the key itself, and its record still names the first backup.
  const Path first_backup = home.backups("backup-").at(0).filename();
  home.request.api_key = " ";
  must(home.switch_to_relay());
  EXPECT_EQ(home.backups("backup-").size(), 2);
  // The hashes are those of the files now on disk, but source_snapshot still names the first
  // backup although there are two. A blank key in the request counted as none, and the bound one
  // was used.
  EXPECT_EQ(home.read(kActive),
            fmt::format("{{\n  \"version\": 2,\n  \"config_sha256\": \"{}\",\n  \"auth_sha256\": "
                        "\"{}\",\n  \"catalog_sha256\": \"{}\",\n  \"source_snapshot\": \"{}\"\n}}",
                        sha256_hex(*home.read(kConfig)), sha256_hex(kKeyFile),
                        sha256_hex(*home.read(kCatalog)), first_backup));
}

TEST(RelayWriterTest, TheUsersOwnKeysSurviveByValue) {
  // These 120 characters of punctuation stand inside a string and a comment, where they must not
  // be taken for nesting. The refused configs in a later test nest for real.
  const std::string dots = repeat(".[{", 40);
  // Each pair holds what the user wrote and what must be found afterwards: the value stays, the
  // spelling may change. Thus 0xff becomes 255 and -2.5e-1 becomes -0.25. In the first pair TOML
  // drops the newline right after the opening quotes, so two written newlines leave one, and the
  // last four quotes are one of content and three that close.
  const std::pair<std::string, std::string> kept[] = {
      {"a = '''\n\n第一行 \\ \"\"\"\n\tit's''''", R"(a = "\n第一行 \\ \"\"\"\n\tit's'")"},
      {"b = \"\"\"one \\\n   line\\\"\"\"\"\"", R"(b = "one line\"\"")"},
      {"g = \"\"\"一\\\n  \u3000二\"\"\"", "g = \"一\u3000二\""},
      {"c = [1979-05-27T00:32:00.5-07:00, 1979-05-27 07:32:00, 1979-05-27, 07:32:00]",
       "c = [ 1979-05-27T00:32:00.5-07:00, 1979-05-27T07:32:00, 1979-05-27, 07:32:00 ]"},
      {"d = [3.0, -2.5e-1, 0xff, 9_223_372_036_854_775_807]",
       "d = [ 3.0, -0.25, 255, 9223372036854775807 ]"},
      {"f = {x = nan, y = -inf}", "f = { x = nan, y = -inf }"},
      {"e = '" + dots + "' # " + dots, "e = \"" + dots + '"'},
      {"model_providers = {mine = {name = 'x'}, codex_relay = {env_key = 'K'}}",
       "wire_api = \"responses\" }, mine = { name = \"x\" } }"},
      {"[projects.'/家/项目。一']\n'键' = {}", "[projects.\"/家/项目。一\"]\n\"键\" = {}"},
      {"[[hooks]]\nn = 2\n[[hooks]]\nn = 1", "[[hooks]]\nn = 2\n\n[[hooks]]\nn = 1"},
  };
  TestHome home;
  home.write(kConfig, "");
  // The order of the pairs matters: the plain keys come first, because after a table header they
  // would belong to that table.
  for (const auto& [written, printed] : kept) home.append(kConfig, written + '\n');
  must(home.switch_to_relay());
  // The second switch reads what the first one printed, so the printed form has to survive being
  // read and printed again.
  must(home.switch_to_relay());
  for (const auto& [written, printed] : kept) EXPECT_THAT(*home.read(kConfig), HasSubstr(printed));
  // The codex_relay table belongs to the relay and is written anew, so what the user had put into
  // it goes, while its neighbour mine stays.
  EXPECT_THAT(*home.read(kConfig), Not(HasSubstr("env_key")));
}

TEST(RelayWriterTest, OnlyAnEffortThatTheModelDeclaresStays) {
  // The flag says whether the line is still there after the switch. Only "high" is declared for
  // alpha; 3 is not even a string, and the last two settings are not declared at all.
  const std::pair<std::string, bool> cases[] = {
      {"model_reasoning_effort = \"high\"", true}, {"model_reasoning_effort = \"low\"", false},
      {"model_reasoning_effort = 3", false},       {"model_verbosity = \"low\"", false},
      {"parallel_tool_calls = true", false},
  };
  for (const auto& [line, stays] : cases) {
    TestHome home;
    home.records = declared_models(home.now);
    home.write(kConfig, line);
    must(home.switch_to_relay());
    EXPECT_EQ(home.read(kConfig)->contains(line), stays) << line;
  }
}

TEST(RelayWriterTest, ARefusedRequestWritesNothing) {
  const std::string no_key = "请先验证并绑定当前配置目录的中转 API Key";
  const std::pair<std::string, void (*)(TestHome&)> cases[] = {
      {"仅支持 http", [](TestHome& home) { home.request.base_url = "ftp://relay.test"; }},
      {"自定义 CODEX_HOME", [](TestHome& home) { home.request.custom_codex_home = "~/codex"; }},
      {"模型目录为空；", [](TestHome& home) { home.request.models.clear(); }},
      {"所选模型 `x` 不在", [](TestHome& home) { home.request.preferred_model = "x"; }},
      {"模型 `beta` 的当前线路不支持 Responses",
       [](TestHome& home) { home.request.preferred_model = "beta"; }},
      {no_key, [](TestHome& home) { home.request.api_key.reset(); }},
      {no_key,
       [](TestHome& home) {
         home.request.api_key.reset();
         // The config does not name the relay, so a key found in auth.json is the user's own and
         // must not be taken for the relay's.
         home.write(kAuth, R"({"OPENAI_API_KEY": "sk-the-users-own"})");
       }},
      {"路径不是普通文件：", [](TestHome& home) { home.write(kCatalog + "/file", ""); }},
  };
  for (const auto& [message, spoil] : cases) {
    TestHome home;
    home.records = declared_models(home.now);
    spoil(home);
    // Taken after the spoiling, over all of the user's files, so the switch may not leave even a
    // backup behind.
    const Files before = home.user.files();
    EXPECT_THAT(message_of(home.switch_to_relay()), StartsWith(message));
    EXPECT_EQ(home.user.files(), before) << message;
  }
}

TEST(RelayWriterTest, AConfigThatCannotBeKeptWholeIsLeftAlone) {
  // The key has 200,001 parts, each a table inside the one before, so a reader that recurses once
  // per part could exhaust its stack. The refusal has to come before that.
  const std::string deep_key = repeat("a.", 200'000) + "a";
  const std::pair<std::string, std::string> cases[] = {
      {"a = \"\xFF\"", "读取现有 config.toml 失败: "},
      {"\n" + kKey + " = 1\n" + kKey + " = 2", kSyntax + "invalid TOML at line 3"},
      {"model_providers = 3", kSyntax},
      // TOML 1.1 and Codex take these; the library reads them only with forms that Codex refuses.
      {"env = {\n  PAT = 'personal-pat',\n}", kSyntax + "invalid TOML at line 1"},
      {"[[model_providers]]", kSyntax},
      {deep_key + " = 1", kSyntax},
      {"[" + deep_key + "]", kSyntax},
      {repeat("'#'.\"\\\"=\".", 100'000) + "a = 1", kSyntax},
      {"x = {y = '''\\'''', z = \"\"\"\\\"\"\"\"\"\", " + deep_key + " = 1}", kSyntax},
      {"# it's\n" + deep_key + " = 1", kSyntax},
      {"a = " + repeat("[", 200'000), kSyntax},
      {"a = " + repeat("{" + repeat("b.", 30) + "b = ", 250) + "1" + repeat("}", 250), kSyntax},
      // The library would print this key without its quotes.
      {"\"it's\" = 1", "生成 config.toml 失败: "},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    TestHome home;
    home.write(kConfig, text);
    const std::string refusal = message_of(home.switch_to_relay());
    EXPECT_THAT(refusal, StartsWith(message));
    EXPECT_THAT(refusal, Not(HasSubstr(kKey)));
    // Compared with == inside EXPECT_TRUE, so that a failure does not print a config of several
    // hundred thousand characters.
    EXPECT_TRUE(home.user.files() ==
                (Files{{".codex/" + kAuth, kLogin}, {".codex/" + kConfig, text}}));
    EXPECT_EQ(must(inspect_codex_config(home.context, home.custom)).active_mode,
              ActiveMode::kOfficial);
  }
}

TEST(RelayWriterTest, WithoutAKeyAnOlderRelayHomeKeepsTheOneItHas) {
  TestHome home;
  // The config names the relay already, so unlike in an official home the key in auth.json is
  // accepted as the relay's and kept byte for byte. No official state exists here to take a
  // snapshot of.
  home.write(kConfig, "model_provider = 'codex_relay'");
  home.write(kAuth, R"({"OPENAI_API_KEY":"sk-older"})");
  home.request.api_key.reset();
  must(home.switch_to_relay());
  must(home.switch_to_relay());
  EXPECT_EQ(home.read(kAuth), R"({"OPENAI_API_KEY":"sk-older"})");
  EXPECT_THAT(home.backups("official-snapshot"), IsEmpty());
}

TEST(RelayWriterTest, BindingAKeyTouchesNothingThatCodexReads) {
  TestHome home;
  EXPECT_EQ(message_of(save_relay_key_snapshot(home.context, home.path, " \n")),
            "中转 API Key 不能为空");
  must(save_relay_key_snapshot(home.context, home.path, "sk-first"));
  must(save_relay_key_snapshot(home.context, home.path, " " + kKey));
  // The second binding replaces the first, and the config and login stay as they were. The count
  // of three files below shows that no backup was made either.
  EXPECT_EQ(home.state(), (Files{{kConfig, kOwnConfig}, {kAuth, kLogin}, {kBoundKey, kKeyFile}}));
  EXPECT_EQ(home.user.files().size(), 3);
  EXPECT_EQ(home.permissions(kBoundKey), 0600);
  EXPECT_EQ(home.permissions(Path(kBoundKey).parent_path()), 0700);
}

Result<Path> prepare_phone_home(TestHome& home, std::optional<std::string_view> model = {}) {
  return prepare_remote_codex_home_with_capabilities(home.context, home.custom, model,
                                                     home.request.models, home.records);
}

TEST(PhoneHomeTest, ALoginIsNeverRewrittenForATurn) {
  TestHome home;
  EXPECT_EQ(must(prepare_phone_home(home)), home.path);
  // With no relay key bound, the home itself is returned and nothing is added to its two files.
  EXPECT_EQ(home.user.files().size(), 2);

  must(save_relay_key_snapshot(home.context, home.path, kKey));
  const Files own = home.state();
  const Path separate = home.path / ".orvana-remote";
  // Points the separate home back at the personal one. Writing through this link would replace the
  // login, so the link has to be refused. The remove further down takes away the link alone, not
  // its target.
  std::filesystem::create_directory_symlink(home.path, separate);
  EXPECT_THAT(message_of(prepare_phone_home(home)), HasSubstr("必须是独立普通目录"));
  std::filesystem::remove(separate);

  EXPECT_EQ(must(prepare_phone_home(home)), separate);
  EXPECT_EQ(home.read(separate / kAuth), kKeyFile);
  EXPECT_THAT(*home.read(separate / kConfig), HasSubstr("model = \"alpha\""));
  EXPECT_EQ(home.state(), own);
}

TEST(PhoneHomeTest, ARelayHomeIsUsedItselfAndRebuiltOnlyWhenItIsOutOfDate) {
  TestHome home(TestHome::kDedicated);
  home.records = declared_models(home.now);
  home.request.models.push_back("gamma");
  must(home.switch_to_relay());
  // Prepares the home twice and counts the new backups. A result of 1 means that the first call
  // rebuilt the home and the second found it up to date; 2 would mean a rebuild on each call.
  const auto rebuilds = [&](std::optional<std::string_view> model = {}) {
    const size_t backups = home.backups("backup-").size();
    EXPECT_EQ(must(prepare_phone_home(home, model)), home.path);
    EXPECT_EQ(must(prepare_phone_home(home, model)), home.path);
    return home.backups("backup-").size() - backups;
  };
  // The line goes to the front, because at the end of the file it would fall into the last table.
  const auto add_line = [&](std::string line) { home.write(kConfig, line + *home.read(kConfig)); };

  add_line("model_reasoning_effort = 'high'\nmine = 1\n");
  EXPECT_EQ(rebuilds(), 0);
  add_line("parallel_tool_calls = true\n");
  EXPECT_EQ(rebuilds(), 1);
  must(save_relay_key_snapshot(home.context, home.path, "sk-another"));
  EXPECT_EQ(rebuilds(), 1);
  // The clock moves on by 86,400 seconds, one day, with the files untouched, so age alone has to
  // cause the rebuild.
  home.now += 86'400;
  EXPECT_EQ(rebuilds(), 1);
  EXPECT_EQ(rebuilds("gamma"), 1);
  EXPECT_EQ(read_auth_api_key(home.context, home.path), "sk-another");
  EXPECT_THAT(*home.read(kConfig), HasSubstr("mine = 1"));
}

TEST(PhoneHomeTest, EditsInThePersonalHomeAreNotAdoptedForARestoreToDrop) {
  TestHome home;
  must(home.switch_to_relay());
  home.append(kConfig, kTrustEntry);
  // The refusal is the same as for a switch. Rebuilding would record the edited config as the
  // relay's own, and a later restore would then drop the edit without a word.
  EXPECT_EQ(message_of(prepare_phone_home(home, "beta")), kEdited);
}

}  // namespace
}  // namespace orvana
