#include "remote_artifact/preview_urls.h"

#include "support/results.h"
#include "support/test_product.h"

namespace orvana {
namespace {

constexpr char kUser[] = "预览链接不能包含用户信息";
constexpr char kSameAsHub[] = "专用预览 origin 不能与 Hub 登录源相同";

TEST(PreviewUrlsTest, TheServiceIsABareSafeOriginApartFromTheHub) {
  constexpr char kNotBare[] = "专用预览地址只能包含 origin";
  const std::array<std::string, 3> cases[] = {
      {" https://p.test/ ", "https://p.test:8443", "ok"},
      {"http://[::1]:1", "wss://hub.test/ws/runner", "ok"},
      {"p.test", "https://hub.test", "预览链接 URL 格式无效"},
      {"wss://p.test", "https://hub.test", "预览链接必须使用 HTTP(S)"},
      {"https:me@p.test", "https://hub.test", kUser},
      {"https://@p.test", "https://hub.test", kUser},
      {"https://p.test/sub/", "https://hub.test", kNotBare},
      {"https://p.test/?", "https://hub.test", kNotBare},
      {"https://p.test/#", "https://hub.test", kNotBare},
      {"https://p.test", "ftp://hub.test", "Hub 地址无效：预览链接必须使用 HTTP(S)"},
      {"https://p.test", "https://P.test:443/login", kSameAsHub},
      {"https://p.test", " wss://p.test/ws/runner", kSameAsHub},
      {"http://localhost:1", "ws://localhost:1", kSameAsHub},
  };
  for (const auto& [service, hub, expected] : cases) {
    EXPECT_EQ(message_of(validate_preview_origin({service, hub})), expected) << service;
  }
  EXPECT_THAT(message_of(validate_preview_origin({"http://p.test", "https://hub.test"})),
              testing::StartsWith("预览托管地址必须使用 https://"));
}

TEST(PreviewUrlsTest, BlankAddressesMeanTheProducts) {
  const Product product = test_product();
  PersistedRemoteConfig config;
  config.cloud_hub.hub_url = " ";
  const auto check = [&] {
    return validate_preview_origin(PreviewAddresses::from(config, product));
  };
  EXPECT_EQ(must(check()), must(Url::parse(product.preview_url)));
  config.preview_base_url = must(Url::parse(product.hub_url)).origin();
  EXPECT_EQ(message_of(check()), kSameAsHub);
}

TEST(PreviewUrlsTest, ALinkIsExactlyTheSlugsPathOnTheService) {
  constexpr char kForeign[] = "预览服务返回链接 origin 不可信";
  constexpr char kExtra[] = "预览服务返回链接不能包含查询或片段";
  constexpr char kPath[] = "预览服务返回链接路径或 slug 不符合协议";
  const auto outcome = [](std::string_view slug, std::string_view link) {
    const auto url = validate_saved_preview_url({"https://p.test", "https://hub.test"}, slug, link);
    return url ? *url : url.error();
  };
  const std::pair<std::string, std::string> links[] = {
      {" HTTPS://P.test:443/s/a-_1/\n", "https://p.test/s/a-_1/"},
      {"https://p.test.evil.test/s/a-_1/", kForeign},
      {"http://p.test/s/a-_1/", kForeign},
      {"https://p.test\\@evil.test/s/a-_1/", kUser},
      {"https://p.test/s/a-_1/?", kExtra},
      {"https://p.test/s/a-_1/#top", kExtra},
      {"https://p.test/s/a-_1", kPath},
      {"https://p.test/s/else/", kPath},
      {"https://p.test/x/../s/a-_1/", kPath},
      {"https://p.test\\x/s/a-_1/", kPath},
      {"https:p.test/s/a-_1/", kPath},
  };
  for (const auto& [link, expected] : links) EXPECT_EQ(outcome("a-_1", link), expected) << link;

  const std::string longest(32, 'a');
  for (const std::string& slug :
       std::vector<std::string>{"", "abc", "abcD", "-abc", "ab/cd", longest + "a", longest}) {
    const std::string link = fmt::format("https://p.test/s/{}/", slug);
    EXPECT_EQ(outcome(slug, link), slug == longest ? link : kPath);
  }
}

}  // namespace
}  // namespace orvana
