/*
 * Checks the decisions made from capability records before a request goes out: which reasoning
 * effort to send, when to refuse, which model is meant, and how fresh a cached directory is.
 * Unknown support lets a request through and a current denial stops it, while an effort is passed
 * on just when it is known to be supported. Refusals are compared as whole messages. Digests are
 * compared with hashes computed here, which fixes the exact bytes that go into them.
 */
#include "model_capabilities/policy.h"

#include "base/crypto.h"
#include "fixtures.h"

namespace orvana {
namespace {

// responses and efforts are inserted as raw JSON, so "null" makes no claim, whereas parameter is
// put in quotes and is always a string.
Records reasoner(std::string_view responses, std::string_view parameter, std::string_view efforts,
                 UnixSeconds at = kNow) {
  return {declared(
      fmt::format(
          R"("protocols": {{"responses": {}}}, "reasoning": {{"parameter": "{}", "efforts": {}}})",
          responses, parameter, efforts),
      at)};
}

TEST(Policy, SendsOnlyTheVeryEffortThatCurrentEvidenceLists) {
  struct Case {
    Records records;
    std::optional<std::string> effort;
    SupportState responses_support;
    SupportState effort_support;
    bool offers_efforts = false;
  };
  const char* const efforts = R"(["low", "high"])";
  const Records usual = reasoner("true", "reasoning.effort", efforts);
  // Efforts match by exact spelling, so "High" is unsupported where "high" is listed. Evidence
  // exactly one day old no longer counts. The parameter "reasoning_effort" makes an effort
  // unsupported when Responses is supported, but leaves it unknown when Responses is unknown;
  // "thinking" leaves it unknown in both support columns' sense of effort. An empty effort list is
  // a denial even without a claim about Responses, while null is no statement.
  const Case cases[] = {
      {usual, "high", kSupported, kSupported, true},
      {usual, "High", kSupported, kUnsupported, true},
      {usual, std::nullopt, kSupported, kUnknown, true},
      {{}, "high", kUnknown, kUnknown},
      {reasoner("true", "reasoning.effort", efforts, kNow - kDay), "high", kUnknown, kUnknown},
      {reasoner("null", "reasoning.effort", efforts), "high", kUnknown, kUnknown},
      {reasoner("false", "reasoning.effort", efforts), "high", kUnsupported, kUnknown},
      {reasoner("true", "reasoning.effort", "null"), "high", kSupported, kUnknown},
      {reasoner("true", "thinking", efforts), "high", kSupported, kUnknown},
      {reasoner("true", "reasoning_effort", efforts), "high", kSupported, kUnsupported},
      {reasoner("null", "reasoning_effort", efforts), "high", kUnknown, kUnknown},
      {reasoner("null", "reasoning.effort", "[]"), "high", kUnknown, kUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    const auto decision = responses_request_decision("m", c.records, c.effort, kNow);
    EXPECT_EQ(decision.responses_support, c.responses_support);
    EXPECT_EQ(decision.effort_support, c.effort_support);
    // An effort that is not supported is left out, not replaced by a listed one. The parameter
    // name is still reported for "High", because the model does offer efforts.
    EXPECT_EQ(decision.reasoning_effort, c.effort_support == kSupported ? c.effort : std::nullopt);
    EXPECT_EQ(decision.reasoning_parameter.value_or(""),
              c.offers_efforts && c.effort ? "reasoning.effort" : "");
    EXPECT_EQ(supported_reasoning_efforts("m", c.records, kNow),
              (c.offers_efforts ? Names{"low", "high"} : Names{}));
  }
}

TEST(Policy, RefusesOnlyWhatIsKnownNotToWork) {
  const auto usable = [](SupportState responses, SupportState effort) {
    return message_of(ResponsesRequestDecision{responses, effort}.ensure_usable("m", "xhigh"));
  };
  EXPECT_EQ(usable(kUnknown, kUnknown), "ok");
  // With both unsupported, the message about Responses comes first.
  EXPECT_EQ(usable(kUnsupported, kUnsupported),
            "模型 `m` 的当前线路不支持 Responses，需网关协议适配；未发送请求。");
  EXPECT_EQ(usable(kSupported, kUnsupported),
            "模型 `m` 不支持当前 Responses 路径的推理档位 `xhigh`；未发送请求，也未替换档位。");

  // Of two records for "m" the first decides, so its denial holds although the second claims
  // nothing. The denial lapses after a day, and "M" matches no record, which leaves it unknown and
  // therefore usable.
  const Records records = {declared(R"("tools": {"codex": false})"), declared("")};
  EXPECT_EQ(message_of(ensure_codex_tools_usable("m", records, kNow)),
            "模型 `m` 的当前线路明确不支持 Codex 工具格式；编程任务未启动。"
            "可用 /fast 进行不含工具的文字调用。");
  EXPECT_EQ(message_of(ensure_codex_tools_usable("m", records, kNow + kDay)), "ok");
  EXPECT_EQ(message_of(ensure_codex_tools_usable("M", records, kNow)), "ok");
}

TEST(Policy, NeverPicksAnotherModel) {
  const Names ids = {"a", "b"};
  EXPECT_EQ(must(selected_model("b", ids)), "b");
  // The chosen id is compared untrimmed, so " b" is refused although "b" exists.
  EXPECT_EQ(message_of(selected_model(" b", ids)),
            "所选模型 ` b` 不在当前密钥模型目录中；已保留选择，请刷新目录或重新选择。");
  // An ideographic space counts as blank, just like no selection.
  for (const auto preferred : {std::optional<std::string_view>(), {"　"}}) {
    EXPECT_EQ(message_of(selected_model(preferred, ids)),
              "没有已选模型，请刷新目录后选择；不会自动换模型或账号。");
  }
}

TEST(Policy, DigestsHaveAStableForm) {
  using namespace std::string_view_literals;
  // Whitespace around the key is removed, and a zero byte separates address and key. The literal
  // needs its sv suffix, since a plain C string would end at that byte.
  EXPECT_EQ(credential_scope("https://a/v1", " sk-key\n"), sha256_hex("https://a/v1\0sk-key"sv));
  EXPECT_EQ(capability_revision({}, kNow), sha256_hex("[]"));

  const Records yes = {declared(R"("streaming": true)")};
  const Records no = {declared(R"("streaming": false)", kNow - 1)};
  EXPECT_NE(capability_revision(yes, kNow), capability_revision(no, kNow));
  // Both claims have expired, so the two records must give the same digest: expired evidence has
  // no part in it.
  EXPECT_EQ(capability_revision(yes, kNow + kDay), capability_revision(no, kNow + kDay));
}

TEST(CachedDirectory, FollowsTheIdsAndFillsInForMissingRecords) {
  const Records records = {declared(""), listed(R"(["unlisted"])").at(0),
                           declared(R"("streaming": true)")};
  const Names ids = {"gpt", "m", "m"};
  // The first "m" takes the last record stored for that id. A record is used up once taken, so the
  // second "m" gets a placeholder, dated with the directory's own time of 5. "unlisted" is left
  // out.
  const Records models = cached_directory_at(ids, records, 5, std::nullopt, kNow).models;
  const auto placeholder = [](const char* id) {
    return ModelCapabilityRecord::id_only(id, "legacy_model_id_only", 5);
  };
  EXPECT_EQ(to_json_text(models),
            to_json_text(Records{placeholder("gpt"), records[2], placeholder("m")}));
}

TEST(CachedDirectory, TellsHowFreshItIs) {
  // An error outranks the time: with no ids it is "failed" even at kNow, with ids "stale". Without
  // an error, an empty list is "empty" even when a day old. Otherwise the one-day limit applies,
  // and a time in the future counts as expired.
  const std::tuple<Names, std::optional<UnixSeconds>, std::optional<std::string>, const char*>
      cases[] = {
          {{}, kNow, "error", "failed"},
          {{"m"}, {}, "error", "stale"},
          {{"m"}, {}, {}, "unknown"},
          {{}, kNow - kDay, {}, "empty"},
          {{"m"}, kNow - kDay + 1, {}, "current"},
          {{"m"}, kNow - kDay, {}, "expired"},
          {{"m"}, kNow + 1, {}, "expired"},
      };
  for (const auto& [ids, updated_at, error, status] : cases) {
    const ModelDirectory directory = cached_directory_at(ids, {}, updated_at, error, kNow);
    EXPECT_EQ(enum_name(directory.status), status);
    EXPECT_EQ(directory.refreshed_at, updated_at);
    EXPECT_EQ(directory.last_error, error);
  }
}

}  // namespace
}  // namespace orvana
