/*
 * Checks how a relay's model list and a Codex manifest turn into capability records. The fixtures
 * parse JSON under the source name "list" at kNow, and both show up again in the expected
 * evidence. Entries that repeat an id within one list are folded by the same rules as successive
 * refreshes, which one test proves by doing it both ways. Manifest entries are parsed separately
 * and then merged into the listed models, adding claims but no models. Vendor families are derived
 * from the id alone.
 */
#include "fixtures.h"
#include "model_capabilities/policy.h"
#include "model_capabilities/vendor.h"

namespace orvana {
namespace {

using testing::ElementsAre;

TEST(ModelList, IsFoundInEachShapeAndItemsWithoutAnIdArePassedOver) {
  // "data" wins when it is an array; as an object it yields to "models". Ids are kept untrimmed,
  // so " a " and "a" are two models. The item with the empty id is dropped although it has the
  // slug "c", and "b" appears once.
  const std::pair<const char*, Names> cases[] = {
      {R"({"data": ["a"], "models": ["b"]})", {"a"}},
      {R"({"data": {}, "models": ["b"]})", {"b"}},
      {"[]", {}},
      {R"([" a ", {"id": 1, "slug": "b"}, {"id": "", "slug": "c"}, " ", 7, null, ["d"], "b", "a"])",
       {" a ", "b", "a"}},
  };
  for (const auto& [document, ids] : cases) EXPECT_EQ(model_ids(listed(document)), ids) << document;

  // An empty array is a valid list, but an empty object is not. The 50'001 equal ids would fold
  // into one model and are refused all the same, so the limit counts items rather than distinct
  // ids.
  for (const Json& document : {Json::object(), Json("a"), Json(), Json(Names(50'001, "a"))}) {
    EXPECT_EQ(message_of(parse_model_directory(document, "list", kNow)),
              "中转网关返回的模型列表格式无效");
  }
}

TEST(ModelList, ARepeatedIdKeepsItsFirstOwnNameAndTakesTheLastVendor) {
  // The bare "gpt" brings no name of its own, and the blank display_name is passed over for "
  // First ", which keeps its spaces. "Second" comes too late, while the vendor "y" replaces "x".
  // An "orvana" member that is not an object is ignored. The three items leave a single piece of
  // evidence because they say the same thing at the same time.
  const Records records = listed(R"([
    "gpt", {"id": "gpt", "display_name": " ", "name": " First ", "vendor": "x"},
    {"id": "gpt", "display_name": "Second", "vendor": "y", "orvana": 7}])");
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].display_name, " First ");
  EXPECT_EQ(records[0].vendor, "y");
  EXPECT_EQ(to_json_text(records[0].directory_evidence),
            R"([{"source":"list","observed_at":1700000000,"validation_scope":"model_id_only",)"
            R"("claim_state":null}])");
}

TEST(ModelList, EachDeclaredBooleanSetsItsOwnClaimAndNoOther) {
  const std::pair<const char*, const char*> cases[] = {
      {"/protocols/responses", "responses_protocol"},
      {"/protocols/chat_completions", "chat_completions_protocol"},
      {"/protocols/anthropic_messages", "anthropic_messages_protocol"},
      {"/protocols/gemini", "gemini_protocol"},
      {"/input/text", "text_input"},
      {"/input/image", "image_input"},
      {"/streaming", "streaming_output"},
      {"/tools/function_calling", "standard_function_tools"},
      {"/tools/codex", "codex_tools"},
      {"/tools/parallel", "parallel_tool_calls"},
      {"/verbosity", "verbosity"},
  };
  const std::string unknown = to_json_text(CapabilitySet());
  for (const auto& [path, claim] : cases) {
    SCOPED_TRACE(path);
    Json item = {{"id", "m"}};
    // Indexing by a JSON pointer creates the nested objects on the way. The native line gets a
    // real boolean and the relay line the string "true", which must count as no claim.
    item["orvana"]["native"][Json::json_pointer(path)] = false;
    item["orvana"]["relay"][Json::json_pointer(path)] = "true";
    ModelCapabilityRecord record = listed(Json::array({item}).dump()).at(0);

    Json expected = Json::parse(unknown);
    expected[claim] = Json::parse(R"({"state": "unsupported", "evidence": [{
      "source": "list.orvana.native", "observed_at": 1700000000,
      "validation_scope": "declared_model_metadata", "claim_state": "unsupported"}]})");
    // Comparing the whole set, not just the one claim, shows that no neighbouring claim moved.
    EXPECT_EQ(Json::parse(to_json_text(record.native)), expected);
    EXPECT_EQ(to_json_text(record.relay), unknown);
    // One day later the evidence has expired, and pruning must leave the set exactly as empty as a
    // new one.
    prune_set(record.native, kNow + kDay);
    EXPECT_EQ(to_json_text(record.native), unknown);
  }
}

TEST(ModelList, ALimitIsAPositiveInteger) {
  // "1.0" is refused although it is whole, because it is not written as an integer.
  // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds.
  for (const char* limit : {"0", "-1", "1.0", R"("1")", "18446744073709551616"}) {
    const auto record =
        declared(fmt::format(R"("context_window_tokens": {0}, "max_output_tokens": {0})", limit));
    EXPECT_EQ(to_json_text(record.relay), to_json_text(CapabilitySet())) << limit;
  }
}

TEST(ModelList, NothingOfARelaysNestingIsStored) {
  // 120 nested arrays stand where a parameter, an effort and an unlisted member are read. The
  // parameter becomes null, the nested, blank and numeric efforts are dropped, and "x" leaves no
  // trace, so the stored text stays flat and can be read back unchanged.
  const std::string deep = std::string(120, '[') + std::string(120, ']');
  const auto record = declared(fmt::format(
      R"("reasoning": {{"parameter": {0}, "efforts": [{0}, " low", " ", 1], "x": {0}}})", deep));
  const std::string text = to_json_text(record);
  EXPECT_THAT(text, testing::HasSubstr(R"("value":{"efforts":[" low"],"parameter":null})"));
  EXPECT_EQ(to_json_text(must(from_json_text<ModelCapabilityRecord>(text))), text);
}

TEST(ModelList, RepeatedListingsEndAsIfMergedOneByOne) {
  Json items = Json::array();
  Records singly;
  for (const char* declaration : {
           R"({"reasoning": {"efforts": ["a", "b", "c"]}, "streaming": true})",
           R"({"reasoning": {"parameter": "p"}, "max_output_tokens": 5})",
           R"({"reasoning": {"efforts": ["c", "b"]}, "streaming": false})",
           R"({"reasoning": {"efforts": ["a", "b", "c"]}, "max_output_tokens": 9})",
       }) {
    const Json set = Json::parse(declaration);
    items.push_back({{"id", "m"}, {"orvana", {{"native", set}, {"relay", set}}}});
    singly.push_back(listed(Json::array({items.back()}).dump()).at(0));
  }
  // The efforts common to the lists are "b" and "c", in the order of the first list, not the "c",
  // "b" of the third. The fourth declaration repeats the reasoning of the first, so three pieces
  // of evidence remain instead of four.
  const ModelCapabilityRecord record = listed(items.dump()).at(0);
  EXPECT_EQ(to_json_text(record), to_json_text(refreshed(singly)));
  EXPECT_THAT(record.relay.reasoning_efforts, ElementsAre("b", "c"));
  EXPECT_EQ(record.relay.reasoning_evidence.size(), 3);
}

TEST(Vendor, IsNamedByTheFirstPieceThatSuggestsOne) {
  // Pieces are split at slashes and compared without regard to case, and the first that matches
  // decides: "ANTHROPIC/gpt-5" is claude. The name must start its piece, so "my-gpt" and " gpt"
  // stay unknown. "k2" must end there or be followed by a separator, as in "k2.5"; "k2x" does not
  // count.
  const std::pair<const char*, Names> cases[] = {
      {"claude", {"ANTHROPIC/gpt-5", "claude-x"}},
      {"gemini", {"google/x", "gemini"}},
      {"grok", {"xai/x", "grok-4"}},
      {"kimi", {"MoonShot-v1", "k2", "k3", "k2.5", "k3-x"}},
      {"glm", {"host/智谱清言", "zhipu"}},
      {"deepseek", {"deepseek-r1"}},
      {"minimax", {"abab6"}},
      {"gpt_codex", {"openai//gpt", "o3-mini", "codex"}},
      {"unknown", {"", "//", "o", "k2x", " gpt", "my-gpt"}},
  };
  for (const auto& [family, ids] : cases) {
    for (const std::string& id : ids) EXPECT_EQ(classify_vendor(id), family) << id;
  }
}

TEST(CodexManifest, APlainListIsNotTakenForOne) {
  // A slug alone is not enough, and neither is a shell type under a blank slug. No value means
  // "not a manifest", which differs from a manifest with an empty model list.
  for (const char* document : {R"({"data": []})", "[]", R"({"models": ["a", {"slug": "b"}]})",
                               R"({"models": [{"slug": " ", "shell_type": "local"}]})"}) {
    EXPECT_FALSE(manifest(document)) << document;
  }
  EXPECT_TRUE(manifest(R"({"models": []})").value().empty());
}

TEST(CodexManifest, ValuesAreTidiedBeforeTheyAreJudged) {
  // " Disabled " is trimmed and lowercased, and then counts as a denial instead of a shell hint.
  // One readable modality is enough to deny the unlisted ones, so image input is unsupported.
  const CapabilitySet off = manifested(R"("supported_in_api": false, "shell_type": " Disabled ",
    "input_modalities": [" Text", 1], "supported_reasoning_levels": ["None"])")
                                .relay;
  EXPECT_EQ(off.responses_protocol.state, kUnsupported);
  EXPECT_EQ(off.codex_tools.state, kUnsupported);
  EXPECT_EQ(off.codex_hints.shell_type, std::nullopt);
  EXPECT_EQ(off.text_input.state, kSupported);
  EXPECT_EQ(off.image_input.state, kUnsupported);
  EXPECT_TRUE(off.codex_hints.non_configurable_reasoning_only);
  EXPECT_TRUE(off.reasoning_evidence.empty());

  // "no" is not a boolean, so it does not deny the API. A modality list with nothing readable
  // leaves text input unknown instead of denying it. "none" is dropped beside real levels, and the
  // two spellings of "low" become one.
  const CapabilitySet on = manifested(R"("supported_in_api": "no", "input_modalities": [" "],
    "supported_reasoning_levels": ["none", {"effort": " low "}, "high", "low", {}, 1])")
                               .relay;
  EXPECT_EQ(on.responses_protocol.state, kSupported);
  EXPECT_EQ(on.text_input.state, kUnknown);
  EXPECT_THAT(on.reasoning_efforts, ElementsAre("low", "high"));
  EXPECT_FALSE(on.codex_hints.non_configurable_reasoning_only);
  EXPECT_EQ(on.codex_hints.evidence.at(0).source, "list.codex_manifest");
  EXPECT_EQ(on.codex_hints.evidence.at(0).validation_scope, "declared_codex_manifest");
}

TEST(CodexManifest, EnrichesListedModelsAndAddsNone) {
  const Records directory = listed(R"([" a", "a",
    {"id": "b", "name": "Listed", "orvana": {"relay": {"tools": {"codex": true}}}}])");
  const auto entries = manifest(R"({"models": [
    {"slug": "b", "display_name": "B", "shell_type": "disabled"},
    {"slug": "extra", "shell_type": "local"},
    {"slug": " a", "display_name": " A ", "context_window": 5},
    {"slug": "a", "context_window": 9}]})");
  // Slugs are trimmed before matching, so " a" in the manifest enriches "a" and leaves the listed
  // " a" untouched. A name from the manifest fills in for a model without one, but "Listed" stays.
  // For "b" the disabled shell outweighs the codex tools that the listing grants.
  const Records merged = merge_codex_manifest_into_directory(directory, entries.value(), kNow);

  ASSERT_THAT(model_ids(merged), ElementsAre(" a", "a", "b"));
  EXPECT_EQ(to_json_text(merged[0]), to_json_text(directory[0]));
  EXPECT_EQ(merged[1].display_name, "A");
  EXPECT_EQ(merged[1].relay.context_window_tokens, 5);
  EXPECT_EQ(merged[2].display_name, "Listed");
  EXPECT_EQ(merged[2].relay.codex_tools.state, kUnsupported);
}

}  // namespace
}  // namespace orvana
