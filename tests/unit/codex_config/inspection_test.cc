/*
 * Checks how a Codex home is found and what an inspection tells about it without giving away its
 * secrets. Each test writes config.toml or auth.json through a TestHome and then reads the
 * snapshot or the key back. The inspection only looks: it creates no home, and both the key and
 * the relay's address must be missing from its text. Two tests concern the choice of the home
 * itself, by its path and in the saved settings.
 */
#include "codex_config/home_fixture.h"
#include "codex_config/homes.h"

namespace orvana {
namespace {

CodexConfigSnapshot inspect(const TestHome& home) {
  return must(inspect_codex_config(home.context, home.custom));
}

TEST(HomesTest, OneHomeIsRecognizedUnderItsSpellingsAndLinks) {
  TestHome home;
  const Path link = home.user / "link";
  std::filesystem::create_directory_symlink(home.path, link);
  // Paths that do not exist can only be compared by their spelling, so doubled slashes, "." and a
  // slash at the end are dropped. ".." is not folded, since the folder before it might be a link
  // that leads elsewhere.
  EXPECT_TRUE(same_codex_home(home.files, "/no/where/", "/no//./where"));
  EXPECT_FALSE(same_codex_home(home.files, "/no/where/../where", "/no/where"));
  EXPECT_TRUE(same_codex_home(home.files, link, home.path));
  EXPECT_FALSE(same_codex_home(home.files, home.user.path(), home.path));

  // A path is trimmed of Unicode white space too, and a blank one means the default home. That
  // default lies in the user's home directory, so without one there is only an error.
  EXPECT_EQ(must(resolve_codex_home(home.context, " /a/b\u3000")), "/a/b");
  EXPECT_EQ(must(resolve_codex_home(home.context, " ")), home.user / ".codex-morvent");
  home.context.user_home.reset();
  EXPECT_EQ(message_of(resolve_codex_home(home.context, {})), "无法定位当前用户主目录");
}

TEST(HomesTest, OnlyARealChangeOfHomeDropsTheModelDirectory) {
  PersistedConfig config{.custom_codex_home = "/a", .masked_api_key = "sk-...1234"};
  config.available_models = {"alpha"};
  const std::string before = to_json_text(config);
  EXPECT_EQ(message_of(set_codex_home(config, "~/codex")), "自定义 CODEX_HOME 必须为绝对路径");
  // Once trimmed this is the home already set, so not even the generation of the model directory
  // may change.
  must(set_codex_home(config, " /a "));
  EXPECT_EQ(to_json_text(config), before);
  must(set_codex_home(config, " "));
  // Going back to the default home drops the models and the masked key, which belonged to /a,
  // raises the generation from 0 to 1 and notes /a as a former home.
  EXPECT_EQ(to_json_text(config), to_json_text(PersistedConfig{.former_codex_homes = {"/a"},
                                                               .model_directory_generation = 1}));
  // A home that the settings named stays known once, whatever came after it.
  for (const char* home : {"/b", "/a", " "}) must(set_codex_home(config, home));
  // Leaving /b adds it to the list. Leaving /a for the second time adds nothing, as it is there
  // already.
  EXPECT_EQ(config.former_codex_homes, (std::vector<std::string>{"/a", "/b"}));
}

TEST(InspectionTest, ReportsAHomeWithoutCreatingItOrShowingItsKey) {
  TestHome home(TestHome::kDedicated);
  EXPECT_EQ(inspect(home).active_mode, ActiveMode::kUnconfigured);
  EXPECT_FALSE(exists(home.path));

  must(home.switch_to_relay());
  const std::string text = to_json_text(inspect(home));
  EXPECT_THAT(
      text, testing::HasSubstr(R"("config_exists":true,"auth_exists":true,"catalog_exists":true,)"
                               R"("active_mode":"relay","auth_mode":"apikey",)"
                               R"("model_provider":"codex_relay","active_base_url":"官方直连专线",)"
                               R"("active_model":"alpha","masked_key":"sk-...6789",)"
                               R"("has_relay_key_snapshot":true,"backup_count":4,)"
                               R"("has_official_backup":true,"sanitized_toml_preview":"cli_auth)"));
  // The search covers the whole text, so neither may appear in the preview either.
  EXPECT_FALSE(text.contains(kKey) || text.contains("relay.test"));
}

TEST(InspectionTest, OnlyTheRelaysOwnHostGetsItsName) {
  const std::pair<std::string, bool> cases[] = {
      {"HTTPS://RELAY.TEST/v1", true},       {"https://relay.test", true},
      {"https://relay.test.evil/v1", false}, {"https://relay.test@evil/v1", false},
      {"https://relay.test:8443", false},
  };
  TestHome home;
  for (const auto& [url, is_relay] : cases) {
    home.write(kConfig, "model_providers.codex_relay.base_url = '" + url + "'");
    EXPECT_EQ(inspect(home).active_base_url, is_relay ? "官方直连专线" : url);
  }
}

TEST(InspectionTest, AKeyCountsOnlyWhereCodexWouldUseIt) {
  // The mode decides whether a key counts: "ChatGPT" makes it unused, while "APIKEY" is accepted
  // in any case and reported as written. A blank key is no key, tokens of null are no login, and a
  // mode that is not a string is ignored. The last file is nested so deeply that it must be given
  // up as unreadable.
  const struct {
    std::string file;
    std::optional<std::string> mode, key;
  } cases[] = {
      {R"({"OPENAI_API_KEY": " k "})", "apikey", "k"},
      {R"({"OPENAI_API_KEY": "k", "auth_mode": "APIKEY"})", "APIKEY", "k"},
      {R"({"OPENAI_API_KEY": "k", "auth_mode": "ChatGPT"})", "ChatGPT", {}},
      {R"({"OPENAI_API_KEY": " ", "tokens": 0})", "chatgpt", {}},
      {R"({"tokens": null, "auth_mode": 1})", {}, {}},
      {std::string(100'000, '['), {}, {}},
  };
  TestHome home;
  for (const auto& test : cases) {
    home.write(kAuth, test.file);
    EXPECT_EQ(inspect(home).auth_mode, test.mode);
    EXPECT_EQ(read_auth_api_key(home.context, home.path), test.key);
  }
}

TEST(InspectionTest, TheBoundKeyGoesFirstAndAFileThatCannotBeReadSaysWhy) {
  TestHome home;
  EXPECT_EQ(must(read_bound_or_active_key(home.context, home.path)), std::nullopt);
  home.write(kAuth, R"({"OPENAI_API_KEY": "sk-active"})");
  // A bound key that is missing is no error: the key in auth.json is used instead.
  EXPECT_EQ(must(read_bound_or_active_key(home.context, home.path)), "sk-active");
  home.write(kBoundKey, R"({"OPENAI_API_KEY": "sk-bound"})");
  EXPECT_EQ(must(read_bound_or_active_key(home.context, home.path)), "sk-bound");

  for (const std::string& unreadable : {kBoundKey, kAuth}) {
    // With the bound key in place auth.json would not be needed, and its fault would never show.
    if (unreadable == kAuth) home.remove(kBoundKey);
    home.files.should_fail = [&](std::string_view operation, const Path& path) {
      return operation == "read" && path == home.path / unreadable;
    };
    const std::string error = message_of(read_bound_or_active_key(home.context, home.path));
    // A file that cannot be read must not pass for a home without a key.
    EXPECT_THAT(error, testing::StartsWith("无法读取中转凭证：读取文件失败")) << unreadable;
    EXPECT_THAT(error, testing::HasSubstr(unreadable)) << unreadable;
  }
}

TEST(InspectionTest, ThePreviewMasksSecretsAndAddresses) {
  const std::string mask = "***（已脱敏）***";
  const std::string masked = "= \"" + mask + '"';
  // No second value means that the line is shown unchanged. Where a key can be told from its value
  // only the value is hidden, otherwise the whole line goes, as inside the open '''. The word
  // token alone is not enough: max_output_tokens and a path with "tokenizer" stay readable. Any
  // base URL is hidden, not just the relay's.
  const std::pair<std::string, std::optional<std::string>> lines[] = {
      {"  experimental_bearer_token  = x", "  experimental_bearer_token  " + masked},
      {"model = \"SK-abc\"", "model " + masked},
      {"GITHUB_TOKEN = \"ghp_abc\"", "GITHUB_TOKEN " + masked},
      {"# password='hunter2'", "# password" + masked},
      {"headers = { Authorization = \"Bearer abc\" }", "headers " + masked},
      {"args = [\"--secret\", \"abc\"]", "args " + masked},
      {"  \"Authorization: Basic YWJj==\",", mask},
      {"  \"--api-key\",", mask},
      {"  \"abc\",", mask},
      {"  \"--verbose\",", {}},
      {"secret = '''", "secret " + masked},
      {"abc", mask},
      {"'''", mask},
      {"\"sk-abc\" = true", mask},
      {"my api_key is abc", mask},
      {"BASE_URL = \"https://other.test\"", "BASE_URL = \"官方直连专线（已隐藏）\""},
      {"url='https://relay.test/x'", "url= \"官方直连专线（已隐藏）\""},
      {"max_output_tokens = 5 # don't", {}},
      {"[projects.\"/work/tokenizer\"]", {}},
      {"", {}},
  };
  std::string text;
  std::string expected;
  for (const auto& [line, shown] : lines) {
    // The file has CRLF line ends while the preview has plain ones.
    text += line + "\r\n";
    expected += shown.value_or(line) + '\n';
  }
  TestHome home;
  home.write(kConfig, text);
  // The preview has no line break after its last line, so one is added to match the expected text.
  EXPECT_EQ(inspect(home).sanitized_toml_preview + '\n', expected);
}

}  // namespace
}  // namespace orvana
