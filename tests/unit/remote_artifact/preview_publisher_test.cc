#include "remote_artifact/preview_publisher.h"

#include "base/task_group.h"
#include "net/http_client.h"
#include "support/results.h"
#include "support/stand_in.h"
#include "support/waiting.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::StartsWith;

class PreviewPublisherTest : public testing::Test {
 protected:
  // `script` is the service's mishaps, as the elements of a JSON array.
  void start_service(std::string_view script = "") {
    service_.emplace("preview.js",
                     std::vector{fmt::format(R"({{"key":"sk-1","script":[{}]}})", script)});
    origin_ = service_->greeting().at("origin");
    options_.addresses = {origin_, "https://hub.test"};
  }
  Result<PublishedPreview> publish(std::stop_token stop = {}) const {
    return publish_bundle_to_preview(bundle_, options_, std::move(stop));
  }
  std::string fetch(const std::string& url) const {
    const auto client =
        must(HttpClient::create({.connect_timeout = kPatience, .timeout = kPatience}));
    return must(must(client.send({must(Url::parse(url))}, {})).read_body(SIZE_MAX));
  }
  size_t uploads() const { return must(parse_json(fetch(origin_ + "/standin/requests"))).size(); }

  std::optional<StandIn> service_;
  std::string origin_;
  PublishableBundle bundle_{.title = "贪吃蛇",
                            .entry = "蛇.html",
                            .files = {{"蛇.html", "first"}, {"img/a.png", "\xff\xfe\0?"s}}};
  PublishOptions options_{.api_key = " sk-1\n", .times = {kPatience, kPatience, 1ms}};
};

TEST_F(PreviewPublisherTest, PublishesAndThenReplacesInPlace) {
  start_service();
  const PublishedPreview first = must(publish());
  EXPECT_EQ(fetch(first.url), "first");
  EXPECT_EQ(fetch(first.url + "img/a.png"), bundle_.files[1].bytes);
  EXPECT_EQ(first.title, "贪吃蛇");

  bundle_.files[0].bytes = "second";
  options_.previous_slug = first.slug + " ";
  options_.previous_edit_token = " " + first.edit_token;
  EXPECT_EQ(must(publish()).url, first.url);
  EXPECT_EQ(fetch(first.url), "second");
  EXPECT_EQ(uploads(), 2u);
}

TEST_F(PreviewPublisherTest, PublishesAnewWithoutAWorkingEditToken) {
  start_service();
  const PublishedPreview first = must(publish());
  options_.previous_slug = first.slug;
  options_.previous_edit_token = "expired";
  EXPECT_NE(must(publish()).url, first.url);
  EXPECT_EQ(uploads(), 3u);

  options_.previous_edit_token = "";
  EXPECT_NE(must(publish()).url, first.url);
  EXPECT_EQ(uploads(), 4u);
}

TEST_F(PreviewPublisherTest, RepeatsOnlyWhatMayPassAndOnlyOnce) {
  const std::tuple<const char*, const char*, size_t> cases[] = {
      {R"({"status":429,"body":{}})", "ok", 2},
      {R"("drop")", "ok", 2},
      {R"("drop","drop")", "上传预览产物失败: ", 2},
      {R"({"status":500},{"status":502,"body":[]})", "发布预览失败 (HTTP 502): 发布失败", 2},
      {R"({"status":400,"body":{"ok":true,"error":"no"}})", "发布预览失败 (HTTP 400): no", 1},
      {R"({"status":403,"body":{"error":"no"}})", "发布预览失败 (HTTP 403): no", 1},
      {R"({"status":200,"body":{"ok":1,"error":"no"}})", "发布预览失败 (HTTP 200): no", 1},
      {R"({"status":307,"headers":{"location":"/api/publish"}})",
       "预览托管返回非 JSON 响应 (HTTP 307)", 1},
      {R"({"status":200,"body":{"ok":true,"slug":1234}})", "预览接口未返回 slug", 1},
      {R"({"status":200,"body":{"ok":true,"slug":"abcd"}})", "预览接口未返回 url", 1},
      {R"({"status":200,"body":{"ok":true,"slug":"abcd","url":"https://evil.test/s/abcd/"}})",
       "预览服务返回链接 origin 不可信", 1},
  };
  for (const auto& [script, outcome, count] : cases) {
    start_service(script);
    EXPECT_THAT(message_of(publish()), StartsWith(outcome)) << script;
    EXPECT_EQ(uploads(), count) << script;
  }
}

TEST_F(PreviewPublisherTest, AGatewaysRefusalKeepsTheOldPreview) {
  start_service(R"({"status":403,"body":"<h1>Forbidden</h1>"})");
  options_.previous_slug = "abcd";
  options_.previous_edit_token = "token";
  EXPECT_EQ(message_of(publish()), "预览托管返回非 JSON 响应 (HTTP 403)");
}

TEST_F(PreviewPublisherTest, TheBundleFillsInWhatTheServiceLeavesOut) {
  start_service(R"({"status":201,"body":{"ok":true,"slug":"abcd","url":"{origin}/s/abcd/"}})");
  const PublishedPreview preview = must(publish());
  EXPECT_EQ(preview.edit_token, "");
  EXPECT_EQ(preview.entry, bundle_.entry);
  EXPECT_EQ(preview.title, bundle_.title);
}

TEST_F(PreviewPublisherTest, SendsNothingToARefusedAddress) {
  start_service();
  options_.addresses.hub_url = origin_;
  EXPECT_EQ(message_of(publish()), "专用预览 origin 不能与 Hub 登录源相同");
  EXPECT_EQ(uploads(), 0u);
}

TEST_F(PreviewPublisherTest, AStopOrTheTimeOutEndsAStalledUpload) {
  start_service(R"("stall","stall","stall")");
  options_.times = {.timeout = 1h, .retry_pause = 1h};
  TaskGroup tasks;
  tasks.spawn([&](std::stop_token stop) {
    EXPECT_THAT(message_of(publish(stop)), StartsWith("上传预览产物失败: "));
  });
  EXPECT_TRUE(eventually([&] { return uploads() == 1; }));
  tasks.stop_and_wait();

  options_.times = {.timeout = 50ms, .retry_pause = 1ms};
  EXPECT_THAT(message_of(publish()), StartsWith("上传预览产物失败: "));
}

}  // namespace
}  // namespace orvana
