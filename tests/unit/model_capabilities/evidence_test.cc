/*
 * Checks how dated evidence becomes a capability state and how it fades. claim_state_at judges a
 * list of evidence at one moment, merge_claim and merge_records_for_scope combine old with new,
 * recompute_reasoning derives what the evidence agrees on, and prune_set removes what has expired.
 * Stored evidence grows by what is new; a repeated statement just moves its time forward.
 */
#include "fixtures.h"
#include "model_capabilities/policy.h"

namespace orvana {
namespace {

TEST(Evidence, CountsForOneDayAndADenialOutranksTheRest) {
  const auto says = [](std::optional<SupportState> state, UnixSeconds at) {
    return Evidence{.observed_at = at, .claim_state = state};
  };
  // Evidence counts while it is less than 86400 seconds old and not later than the time of
  // judging: kNow - kDay + 1 is in, kNow - kDay and kNow + 1 are out. An unknown claim does not
  // weaken support, but one current denial beats newer support.
  const std::pair<std::vector<Evidence>, SupportState> cases[] = {
      {{says(kSupported, kNow - kDay + 1)}, kSupported},
      {{says(kSupported, kNow - kDay)}, kUnknown},
      {{says(kSupported, kNow + 1)}, kUnknown},
      {{says(std::nullopt, kNow)}, kUnknown},
      {{says(kSupported, kNow), says(kUnknown, kNow)}, kSupported},
      {{says(kSupported, kNow), says(kUnsupported, kNow - 1), says(kSupported, kNow)},
       kUnsupported},
  };
  for (const auto& [evidence, state] : cases) {
    EXPECT_EQ(claim_state_at(evidence, kNow), state) << to_json_text(evidence);
  }
}

TEST(Evidence, IsNotAddedTwiceAndKeepsOnlyItsNewestTime) {
  const auto at = [](UnixSeconds time, Json value) {
    return Evidence{.observed_at = time, .value = std::move(value)};
  };
  const Evidence unknown{.claim_state = kUnknown, .value = Json(1)};
  // As settings of an earlier version hold them, piled up.
  CapabilityClaim claim{.evidence = {at(5, 1), at(6, 1), at(5, 1)}};
  // Evidence that differs in nothing but its time is the same evidence, and 1 and 1.0 count as
  // different values. The 1s seen at 5, 6, 9 and 3 therefore shrink to one at 9, the 1.0s at 5 and
  // 7 to one at 7, and the duplicates already stored go as well. Order follows first appearance.
  merge_claim(claim, {kSupported, {at(5, 1.0), at(9, 1), unknown, at(3, 1), at(7, 1.0)}});
  EXPECT_EQ(claim.state, kSupported);
  EXPECT_EQ(claim.evidence, (std::vector{at(9, 1), at(7, 1.0), unknown}));
}

TEST(Evidence, ARefreshThatLearnsNothingNewAddsNothing) {
  const auto refresh = [](const Records& stored, UnixSeconds now) {
    const Records fresh = listed(R"([{"id": "m", "name": "M", "context_length": 8000}])", now);
    return merge_records_for_scope("scope", "scope", stored, fresh, now);
  };
  const Records first = refresh({}, kNow);
  Records stored = first;
  for (UnixSeconds later = 1; later <= 100; ++later) stored = refresh(stored, kNow + later);
  // Comparing text sizes works because the times keep ten digits from kNow to kNow + 100, so a
  // refreshed time takes no extra room while a further piece of evidence would.
  EXPECT_EQ(to_json_text(stored).size(), to_json_text(first).size());
  EXPECT_EQ(stored.at(0).directory_evidence.at(0).observed_at, kNow + 100);
}

TEST(Evidence, ReasoningIsWhatAllOfItAgreesOn) {
  struct Case {
    const char* values;
    std::optional<std::string> parameter;
    Names efforts;
    bool parameter_conflict = false;
    bool efforts_conflict = false;
  };
  // Evidence that names no parameter or no efforts abstains, as does the value 7. In the first
  // case the lists share "b" and "c"; the result keeps the order and the repetition of the first
  // list, hence "c", "b", "c". Two different parameters, disjoint lists or an empty list are
  // conflicts, and a conflict in one half clears both.
  const Case cases[] = {
      {R"([{"efforts": ["c", "a", "b", "c", 1]}, {"parameter": "p", "efforts": null}, 7,
           {"parameter": "p", "efforts": ["b", "c", "d"]}])",
       "p",
       {"c", "b", "c"}},
      {R"([{"efforts": ["a", "b"]}, {"efforts": ["b", "b"]}, {"efforts": ["a", "a", "b"]}])",
       {},
       {"b"}},
      {R"([{"parameter": "p", "efforts": ["a"]}, {"parameter": "q"}, {"parameter": "q"}])",
       {},
       {},
       true},
      {R"([{"parameter": "p", "efforts": ["a"]}, null])", {}, {}, true},
      {R"([{"parameter": "p", "efforts": ["a"]}, {"efforts": ["b"]}])", {}, {}, false, true},
      {R"([{"parameter": "p", "efforts": []}])", {}, {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    CapabilitySet set;
    for (const Json& value : Json::parse(c.values)) {
      Evidence& item = set.reasoning_evidence.emplace_back();
      // A null in the case text stands for evidence without a value. Unlike 7, it conflicts with a
      // named parameter.
      if (!value.is_null()) item.value = value;
    }
    recompute_reasoning(set);
    EXPECT_EQ(set.reasoning_parameter, c.parameter);
    EXPECT_EQ(set.reasoning_efforts, c.efforts);
    EXPECT_EQ(set.reasoning_parameter_conflict, c.parameter_conflict);
    EXPECT_EQ(set.reasoning_efforts_conflict, c.efforts_conflict);
  }
}

TEST(Evidence, TheCautiousReadingStaysUntilItsLastEvidenceExpires) {
  CapabilitySet set =
      refreshed(
          {manifested(R"("shell_type": "local", "context_window": 8, "max_context_window": 90,
        "prefer_websockets": true, "supported_reasoning_levels": ["none"])"),
           manifested(R"("shell_type": "default", "context_window": 80, "max_context_window": 9)",
                      kNow + kHour),
           declared(R"("max_output_tokens": 3)", kNow + kHour)})
          .relay;
  // The first manifest expires at this moment. Its window of 8 stays although the one remaining
  // piece of evidence said 80: a value is not raised again while evidence for it is left. The
  // maximum of 9 is likewise the smaller of 90 and 9, and prefer_websockets survives from the
  // expired manifest.
  prune_set(set, kNow + kDay);
  EXPECT_EQ(set.context_window_tokens, 8);
  EXPECT_EQ(set.context_window_evidence.size(), 1);
  EXPECT_EQ(set.max_output_tokens, 3);
  EXPECT_EQ(set.codex_hints.max_context_window_tokens, 9);
  EXPECT_EQ(set.codex_hints.shell_type, std::nullopt);
  EXPECT_EQ(set.codex_hints.prefer_websockets, true);
  EXPECT_FALSE(set.codex_hints.non_configurable_reasoning_only);

  // Now the second manifest and the declaration have expired too, and nothing may be left behind.
  prune_set(set, kNow + kHour + kDay);
  EXPECT_EQ(to_json_text(set), to_json_text(CapabilitySet()));
}

TEST(Evidence, OutlivesARefreshOnlyUnderTheSameCredentialsAndWhileCurrent) {
  // "m" is stored twice with opposite claims. Support in the first case shows that the first
  // record is used; if both were merged, the denial would win.
  const Records stored = {listed(R"(["gone"])").at(0), declared(R"("streaming": true)"),
                          declared(R"("streaming": false)")};
  const std::tuple<std::optional<std::string_view>, UnixSeconds, SupportState> cases[] = {
      {"scope", kNow + kHour, kSupported},
      {"scope", kNow + kDay, kUnknown},
      {"other", kNow + kHour, kUnknown},
      {std::nullopt, kNow + kHour, kUnknown},
  };
  for (const auto& [stored_scope, now, state] : cases) {
    // The fresh list decides which models exist and in what order, so "gone" disappears. Stored
    // evidence under another scope, or under none, is not carried over.
    const Records fresh = listed(R"(["new", {"id": "m", "name": "Fresh"}])", now);
    const Records merged = merge_records_for_scope(stored_scope, "scope", stored, fresh, now);
    ASSERT_EQ(model_ids(merged), (Names{"new", "m"}));
    EXPECT_EQ(merged[1].display_name, "Fresh");
    EXPECT_EQ(merged[1].relay.streaming_output.state, state);
    // The listing said the same an hour ago.
    EXPECT_EQ(merged[1].directory_evidence.size(), 1);
    EXPECT_EQ(merged[1].directory_evidence[0].observed_at, now);
  }
}

}  // namespace
}  // namespace orvana
