/*
 * Checks in one table how the three URL builders extend a base address.
 */
#include "probe/relay_urls.h"

#include "support/results.h"

namespace orvana {
namespace {

TEST(RelayUrls, ExtendThePathOnceAndKeepTheQuery) {
  // A bare host gets `/v1/models`, but one with a path such as `/api` only `/models`. An ending
  // that is already there is not added again, though it must be a whole segment: `/mymodels` still
  // gets `/models`. The query survives and the fragment does not.
  const std::tuple<decltype(&build_models_url), const char*, const char*> cases[] = {
      {build_models_url, " https://a.test ", "https://a.test/v1/models"},
      {build_models_url, "https://a.test/api//?x=1#top", "https://a.test/api/models?x=1"},
      {build_models_url, "https://a.test/v1/models/", "https://a.test/v1/models"},
      {build_models_url, "https://a.test/mymodels", "https://a.test/mymodels/models"},
      {build_models_url, "ftp://a.test", "仅支持 http:// 或 https:// 协议地址"},
      {build_codex_manifest_url, "https://a.test?x=1",
       "https://a.test/v1/models?x=1&client_version=0.169.0"},
      {build_health_url, "https://a.test", "https://a.test/health"},
      {build_health_url, "https://a.test/line/?x=1#top", "https://a.test/line/health?x=1"},
      {build_health_url, "https://a.test/health/", "https://a.test/health"},
  };
  for (const auto& [build, base, expected] : cases) {
    const Result<Url> url = build(base);
    // A refused base gives its error message, so both outcomes fit the same column.
    EXPECT_EQ(url ? url->href() : url.error(), expected);
  }
}

}  // namespace
}  // namespace orvana
