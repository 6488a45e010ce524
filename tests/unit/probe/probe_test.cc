/*
 * Checks key verification, endpoint probing and manifest fetching against loopback peers that fall
 * silent at a chosen point. A peer answers its connections in order, so its list of answers
 * mirrors the requests that the probe makes. A short timeout makes a stall show as an error, and
 * an endless one leaves the stop as the only way out.
 */
#include "probe/endpoint_probe.h"
#include "probe/key_verification.h"
#include "stalling_peer.h"
#include "support/test_product.h"

namespace orvana {
namespace {

constexpr Duration kShort(700);
constexpr Duration kEndless = std::chrono::hours(1);
constexpr char kKey[] = "sk-12345";

class ProbeTest : public testing::Test {
 protected:
  const Product product_ = test_product();
  // One day and seven seconds after the epoch (86400 + 7), so a time of day made from it must drop
  // the day: 00:00:07.
  const RelayAccess access_{.product = product_, .clock = [] { return 86407; }};
};

TEST_F(ProbeTest, AKeyIsJudgedBeforeAnythingElse) {
  const char* const malformed = "访问密钥格式无效（需以 sk- 开头）";
  // The base address is empty, so a key that passes gets this complaint instead. No request is
  // made in either case.
  const char* const accepted = "节点地址不能为空";
  // Space around a key is trimmed: ` sk-1234 ` is then one character too short, while `
  // sk-12345\n` passes. A line break, NUL or DEL within or behind it is refused. The keys are
  // `std::string` with an explicit length where needed, or the NUL would cut the text short.
  const std::pair<std::string, const char*> cases[] = {
      {" \n", "请输入访问密钥"},
      {" sk-1234 ", malformed},
      {"SK-12345", malformed},
      {"sk-12345\r\nHost: other", malformed},
      {std::string("sk-12345\0", 9), malformed},
      {"sk-12345\x7f", malformed},
      {" sk-12345\n", accepted},
  };
  for (const auto& [key, message] : cases) {
    EXPECT_EQ(message_of(verify_relay_key(access_, "", key, kShort, {})), message) << key;
  }
}

TEST_F(ProbeTest, AStalledModelListFailsTheVerification) {
  // The first answer lacks the blank line that ends a head, so no response ever arrives. The
  // second has a whole head but announces 3 bytes and sends the 2 of `[]`, which counts as a bad
  // list and not as a timeout.
  const std::pair<std::string, const char*> cases[] = {
      {"HTTP/1.1 200 OK\r\n", "中转网关连接超时，请检查网络或切换直连线路"},
      {StallingPeer::response(200, "[]", 1), "中转网关返回的模型列表格式无效"},
  };
  for (const auto& [answer, message] : cases) {
    const StallingPeer relay({answer});
    EXPECT_EQ(message_of(verify_relay_key(access_, relay.origin(), kKey, kShort, {})), message);
  }
}

TEST_F(ProbeTest, AStalledCodexManifestCostsOnlyItsHints) {
  // The first connection asks for the models, the second for the manifest, which stays one byte
  // short. Its `shell_type` must therefore leave no trace, and the record is the one made from the
  // id alone.
  const StallingPeer relay(
      {StallingPeer::response(200, R"(["m"])"),
       StallingPeer::response(200, R"({"models": [{"slug": "m", "shell_type": "local"}]})", 1)});
  const auto verification = must(verify_relay_key(access_, relay.origin(), kKey, kShort, {}));
  EXPECT_EQ(verification.relay_base_url, relay.origin() + "/v1");
  EXPECT_EQ(to_json_text(verification.model_capabilities.at(0)),
            to_json_text(ModelCapabilityRecord::id_only("m", "models_endpoint", 86407)));
}

TEST_F(ProbeTest, AStopEndsEveryWaitAndVerifiesNothing) {
  std::stop_source verifying;
  // The model list is answered, and the request after it triggers the stop. A stalled manifest
  // would be forgiven, but a stop at the same point fails the whole verification.
  const StallingPeer relay({StallingPeer::response(200, R"(["m"])")},
                           [&] { verifying.request_stop(); });
  EXPECT_FALSE(verify_relay_key(access_, relay.origin(), kKey, kEndless, verifying.get_token()));

  std::stop_source probing;
  const StallingPeer line({}, [&] { probing.request_stop(); });
  EXPECT_FALSE(
      probe_all_endpoints(access_, {{.url = line.origin()}}, {}, kEndless, probing.get_token())
          .best_endpoint_id);
}

TEST_F(ProbeTest, AStalledEndpointManifestAddsNoEndpoints) {
  // The first entry is dropped for its scheme and the second has a blank id. The name it gets,
  // `remote-2`, counts its place in the manifest and not among the entries kept.
  const char* const manifest =
      R"([{"url": "ftp://a.test"}, {"url": "https://b.test/", "id": " "}])";
  // Both connections get the same text, but the second is one byte short, so only the stall can
  // explain the empty result.
  const StallingPeer host(
      {StallingPeer::response(200, manifest), StallingPeer::response(200, manifest, 1)});
  EXPECT_EQ(fetch_manifest_endpoints(access_, host.origin(), {}).at(0).id, "remote-2");
  EXPECT_TRUE(fetch_manifest_endpoints(access_, host.origin(), {}, kShort).empty());
}

TEST_F(ProbeTest, AnEndpointIsJudgedByItsHeadAndASilentOneRanksLast) {
  const StallingPeer silent;
  const StallingPeer no_models({StallingPeer::response(404)});
  // The announced byte never comes, and the endpoint is healthy all the same, since the head alone
  // decides.
  const StallingPeer no_body({StallingPeer::response(200, "", 1)});
  // Listed in the reverse of the expected ranking, so results left in the order of the input would
  // fail.
  const std::vector<EndpointConfig> endpoints = {{.id = "silent", .url = silent.origin()},
                                                 {.id = "no models", .url = no_models.origin()},
                                                 {.id = "no body", .url = no_body.origin()}};
  const ProbeSummary summary = probe_all_endpoints(access_, endpoints, {}, kShort, {});

  std::vector<std::string> ranking;
  for (const auto& result : summary.results) ranking.push_back(result.error.value_or("healthy"));
  EXPECT_THAT(ranking, testing::ElementsAre("healthy", "服务返回异常状态码 404",
                                            "连接超时，请检查网络或重试"));
  EXPECT_EQ(summary.best_endpoint_id, "no body");
  EXPECT_EQ(summary.checked_at, "00:00:07 UTC");
}

}  // namespace
}  // namespace orvana
