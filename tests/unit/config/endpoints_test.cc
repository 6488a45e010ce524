#include "config/endpoints.h"

#include "support/test_product.h"

namespace orvana {
namespace {

using testing::ElementsAre;

// Manifest candidates that differ in their URLs.
std::vector<EndpointConfig> candidates(const std::vector<std::string>& ids) {
  std::vector<EndpointConfig> list;
  for (const auto& id : ids) {
    list.push_back({.id = id, .url = fmt::format("https://n{}.test", list.size())});
  }
  return list;
}

std::vector<std::string> merged_ids(std::vector<EndpointConfig> manifest,
                                    std::optional<std::string_view> custom_url) {
  std::vector<std::string> ids;
  for (const EndpointConfig& endpoint :
       merge_candidate_endpoints(builtin_endpoints(test_product()), manifest, custom_url)) {
    ids.push_back(endpoint.id);
  }
  return ids;
}

TEST(EndpointsTest, FirstEndpointWithAUrlStaysAndADroppedOneUsesNoId) {
  EXPECT_THAT(merged_ids({}, "ftp://a.test"), ElementsAre("official-direct-main"));
  EXPECT_THAT(merged_ids({}, "HTTPS://Relay.test/"), ElementsAre("custom-private"));
  EXPECT_THAT(merged_ids({{.id = "a", .url = "https://relay.test"},
                          {.id = "b", .url = "https://mine.test"},
                          {.id = "a", .url = "https://a.test"},
                          {.id = "c", .url = "https://a.test"}},
                         " https://mine.test/ "),
              ElementsAre("custom-private", "official-direct-main", "a"));
}

TEST(EndpointsTest, TakenIdsAreMadeUnique) {
  EXPECT_THAT(
      merged_ids(candidates({"official-direct-main", "a", "a", "manifest-a-3", "a", "a"}), {}),
      ElementsAre("official-direct-main", "manifest-official-direct-main", "a", "manifest-a",
                  "manifest-a-3", "manifest-a-2", "manifest-a-4"));
  const std::vector<std::string> hostile(100'000, "a");
  EXPECT_EQ(merged_ids(candidates(hostile), {}).back(), "manifest-a-99999");
}

TEST(EndpointsTest, ViewNeverShowsTheRelaysAddress) {
  const Product product = test_product();
  const auto first_view = [&](std::optional<std::string_view> custom_url) {
    const auto merged = merge_candidate_endpoints(builtin_endpoints(product), {}, custom_url);
    return to_json_text(EndpointView::of(product, merged.front()));
  };
  EXPECT_EQ(first_view("https://alpha.test/v1/"),
            R"({"id":"custom-private","name":"私有自定义节点","masked_host":"a***a.test",)"
            R"("url":"https://alpha.test/v1","is_custom":true})");
  const auto hidden = testing::HasSubstr(R"("masked_host":"官方直连专线","url":"官方直连专线")");
  EXPECT_THAT(first_view(std::nullopt), hidden);
  EXPECT_THAT(first_view("https://relay.test"), hidden);
}

TEST(EndpointsTest, ManifestIsReadWholeOrNotAtAll) {
  for (const char* text : {R"([{"url": "u", "id": null, "name": "n", "x": 1}])",
                           R"({"version": 2, "endpoints": [{"name": "n", "url": "u"}]})"}) {
    EXPECT_EQ(to_json_text(must(parse_endpoint_manifest(text))),
              R"([{"id":null,"name":"n","url":"u"}])");
  }
  for (const char* text : {"{}", "[] x", R"({"endpoints": null})", R"([{"url": 5}])",
                           R"({"endpoints": [], "endpoints": []})",
                           R"([{"url": "u"}, {"id": "x"}])", R"([{"url": "u", "url": "u"}])"}) {
    EXPECT_FALSE(parse_endpoint_manifest(text)) << text;
  }
}

}  // namespace
}  // namespace orvana
