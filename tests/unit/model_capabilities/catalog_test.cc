/*
 * Checks the Codex catalog entry built for one model at a given time. Expectations are written as
 * differences: bare_entry_with takes the entry of an unknown model and replaces some members, so
 * the first test, which spells that entry out in full, carries the others. The records come from
 * the fixture parsers and merges, so a change in parsing or merging can fail these tests as well.
 * Time enters as an argument, which lets a test step over the moment when evidence expires.
 */
#include "model_capabilities/catalog.h"

#include "fixtures.h"

namespace orvana {
namespace {

// Serves both as manifest input and as expected output, so each value must be one that comes out
// unchanged. The level descriptions are the text the catalog itself writes for a declared level,
// and 9223372036854775807 is the largest signed 64-bit integer; one more is dropped further down.
constexpr char kEverything[] = R"(
  "display_name": "Model", "shell_type": "shell_command", "input_modalities": ["text", "image"],
  "supports_parallel_tool_calls": true, "support_verbosity": true,
  "supported_reasoning_levels": [{"effort": "low", "description": "当前线路目录声明"},
                                 {"effort": "high", "description": "当前线路目录声明"}],
  "default_reasoning_level": "high", "context_window": 100,
  "max_context_window": 9223372036854775807, "apply_patch_tool_type": "freeform",
  "truncation_policy": {"mode": "tokens", "limit": 7}, "prefer_websockets": false,
  "use_responses_lite": true, "web_search_tool_type": "text_and_image")";

Json entry_of(const ModelCapabilityRecord& record, UnixSeconds now = kNow) {
  return codex_catalog_entry_for_record_at("m", &record, now);
}

// The entry of a model of which nothing is known, with these members laid over it.
Json bare_entry_with(std::string_view members) {
  // A null record stands for the unknown model. The update replaces whole top-level members, so a
  // given truncation_policy displaces the default object, and empty members parse as {} and change
  // nothing.
  Json entry = codex_catalog_entry_for_record_at("m", nullptr, kNow);
  entry.update(Json::parse(fmt::format("{{{}}}", members)));
  return entry;
}

TEST(Catalog, AnUnknownModelHasEverythingOff) {
  EXPECT_EQ(bare_entry_with(""),
            Json::parse(R"({
    "slug": "m", "display_name": "m", "visibility": "list", "priority": 100,
    "description":
      "Codex 模型目录兼容项；未在当前目录声明的模型能力保持未知。兼容字段默认值不代表模型规格。",
    "base_instructions": "You are Codex, an expert software engineering assistant. )"
                        R"(Be concise, accurate, and verify changes with tests.",
    "supported_reasoning_levels": [], "shell_type": "disabled", "supported_in_api": true,
    "additional_speed_tiers": [], "service_tiers": [], "experimental_supported_tools": [],
    "supports_reasoning_summaries": false, "default_reasoning_summary": "auto",
    "support_verbosity": false, "supports_parallel_tool_calls": false,
    "web_search_tool_type": "text", "truncation_policy": {"mode": "bytes", "limit": 10000},
    "effective_context_window_percent": 95, "input_modalities": ["text"]})"));
}

TEST(Catalog, AManifestPassesThroughAndAllButItsShellAgesAway) {
  const ModelCapabilityRecord record = manifested(kEverything);
  // At an age of 86399 seconds the manifest still counts in full; at 86400 just the name and the
  // shell remain.
  EXPECT_EQ(entry_of(record, kNow + kDay - 1), bare_entry_with(kEverything));
  EXPECT_EQ(entry_of(record, kNow + kDay),
            bare_entry_with(R"("display_name": "Model", "shell_type": "shell_command")"));
}

TEST(Catalog, HoldsOnlyWhatIsBackedAndWhatCodexCanRead) {
  // A denied API takes shell, verbosity, parallel calls and levels with it, and a disabled shell
  // in turn marks the API unsupported. Parallel calls without a shell are dropped. A default level
  // missing from the list gives way to a listed one: "xhigh" becomes "low". In the last case
  // 9223372036854775808 is one past the signed 64-bit range, so both windows vanish, and the
  // unrecognized shell "Local" turns into "unified_exec".
  const std::pair<const char*, const char*> cases[] = {
      {R"("supported_in_api": false, "shell_type": "local", "support_verbosity": true,
          "supports_parallel_tool_calls": true, "supported_reasoning_levels": ["low"])",
       R"("supported_in_api": false)"},
      {R"("shell_type": "disabled")", R"("supported_in_api": false)"},
      {R"("supported_in_api": true, "supports_parallel_tool_calls": true)", ""},
      {R"("supported_reasoning_levels": ["low"], "default_reasoning_level": "xhigh")",
       R"("supported_reasoning_levels": [{"effort": "low", "description": "当前线路目录声明"}],
          "default_reasoning_level": "low")"},
      {R"("supported_reasoning_levels": ["none"])",
       R"("default_reasoning_level": "none", "supported_reasoning_levels":
          [{"effort": "none", "description": "使用模型默认行为（无独立推理档位）"}])"},
      {R"("shell_type": "Local", "apply_patch_tool_type": "function", "web_search_tool_type": "x",
          "context_window": 9223372036854775808, "max_context_window": 9223372036854775808,
          "truncation_policy": {"mode": "lines", "limit": 18446744073709551615})",
       R"("shell_type": "unified_exec")"},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(entry_of(manifested(given)), bare_entry_with(expected)) << given;
  }
}

TEST(Catalog, AShellOutlivesItsEvidenceButNotADenial) {
  const auto local = [](UnixSeconds at) { return manifested(R"("shell_type": "local")", at); };
  // The arguments are JSON texts: "true" grants, "false" denies and "null" claims nothing.
  const auto says = [](const char* responses, const char* tools, UnixSeconds at) {
    return declared(fmt::format(R"("protocols": {{"responses": {}}}, "tools": {{"codex": {}}})",
                                responses, tools),
                    at);
  };
  // With readings an hour apart, kNow + kDay is the moment when the first has expired and the
  // second still has an hour to run.
  constexpr UnixSeconds kLater = kNow + kHour;
  // The story, its refreshes, and the shell from the moment the first of them expires.
  const std::tuple<const char*, Records, const char*> cases[] = {
      {"declared", {says("true", "true", kNow)}, "unified_exec"},
      {"hinted", {local(kNow)}, "local"},
      {"unreadable hint", {manifested(R"("shell_type": "zsh")")}, "unified_exec"},
      {"half renewed", {local(kNow), says("true", "null", kLater)}, "local"},
      {"renewed without hint", {local(kNow), says("true", "true", kLater)}, "unified_exec"},
      {"denied, then granted", {says("true", "false", kNow), local(kLater)}, "local"},
      {"tools denied later", {local(kNow), says("null", "false", kLater)}, "disabled"},
      {"protocol denied later", {local(kNow), says("false", "null", kLater)}, "disabled"},
      {"never both at once",
       {says("false", "true", kNow), says("true", "null", kLater)},
       "disabled"},
      {"only the protocol", {says("true", "null", kNow)}, "disabled"},
      {"only the tools", {says("null", "true", kNow)}, "disabled"},
      {"dated in the future", {local(UINT64_MAX)}, "disabled"},
  };
  // The shell must be the same at all three times, the last of them 400 days on, when no evidence
  // is current. In "half renewed" the second reading grants the protocol alone, so the hint
  // "local" stays; when it grants both without a hint, the shell becomes "unified_exec". A denial
  // followed by a later grant has lapsed by the first time checked.
  for (const auto& [story, readings, shell] : cases) {
    for (const UnixSeconds now : {kNow + kDay, kLater + kDay, kNow + 400 * kDay}) {
      EXPECT_EQ(entry_of(refreshed(readings), now)["shell_type"], shell) << story << " at " << now;
    }
  }
}

}  // namespace
}  // namespace orvana
