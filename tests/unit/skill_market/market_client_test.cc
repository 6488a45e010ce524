#include "skill_market/market_client.h"

#include "skill_market/search.h"
#include "skill_market/skillhub_source.h"
#include "support/environment.h"
#include "support/faulty_file_system.h"
#include "support/results.h"
#include "support/scratch_directory.h"
#include "support/stand_in.h"
#include "support/waiting.h"

// What the platforms may answer is tested through the whole program. Here is what needs a short
// time-out or a broken disk.

namespace orvana {
namespace {

using namespace std::chrono_literals;
using testing::EndsWith;
using testing::StartsWith;

const SkillIdentity kDemo{SkillSource::kSkillHub, "demo", "acme"};

class MarketClientTest : public testing::Test {
 protected:
  MarketClientTest() {
    for (const char* name : {"no_proxy", "NO_PROXY"}) environment_.set(name, std::nullopt);
    environment_.set("https_proxy", peer_.greeting().at("proxy_url").get<std::string>());
  }

  MarketClient client() const {
    const NetworkSettings network{.no_proxy = false, .ca_file = product_.ca_file};
    return must(MarketClient::create(product_, "1", network, {}, timeouts_));
  }

  ScopedEnvironment environment_;
  // Must be declared before peer_, which is given its path. product_ in turn is read from the
  // greeting of peer_.
  ScratchDirectory scratch_;
  StandIn peer_{"skill_peer.js", {scratch_.path(), "skillhub search", "skillhub versions"}};
  Product product_ = must(load_product(peer_.greeting().at("product").dump()));
  MarketTimeouts timeouts_{kPatience, kPatience, kPatience, kPatience};
};

TEST_F(MarketClientTest, OnlyThePlatformsAndTheirBucketsAreAdmitted) {
  // Host names are compared without regard to case, and the standard port may be written out.
  for (const char* url : {"https://skillhub.cn", "https://API.SkillHub.cn:443/x",
                          "https://cdn.modelscope.cn", "https://b.cos.region.myqcloud.com/x"}) {
    EXPECT_EQ(message_of(validate_url(product_, must(Url::parse(url)))), "ok") << url;
  }
  for (const char* url :
       {"http://skillhub.cn", "https://skillhub.cn:8443", "https://user@skillhub.cn",
        "https://:secret@skillhub.cn", "https://evilskillhub.cn", "https://skillhub.cn.evil.test",
        "https://evil.test\\@skillhub.cn", "https://myqcloud.com", "https://b.myqcloud.com/.cos.",
        "https://b.cos.evil.test", "mailto:a@skillhub.cn"}) {
    // Goes through a request instead of validate_url, to show that the client itself makes the
    // check.
    EXPECT_EQ(message_of(client().get_json(must(Url::parse(url)))),
              "市场只访问官方平台及其公开托管存储；此下载地址不受支持")
        << url;
  }
}

TEST_F(MarketClientTest, SourceThatStallsCostsOnlyItsOwnPage) {
  // Long enough for the other source to answer, while the stalled one uses up the limit of the
  // whole search.
  timeouts_.search = 3s;
  const auto pages = must(search_market(client(), "", std::nullopt, 1));
  EXPECT_EQ(pages.at(0).error, "该来源搜索超时，请稍后重试");
  EXPECT_EQ(pages.at(1).items.size(), 1);

  // Now the single request runs out of time before the search does, and the message speaks of the
  // connection instead.
  timeouts_ = {.request = 50ms, .search = kPatience};
  EXPECT_EQ(must(search_market(client(), "", SkillSource::kSkillHub, 1)).at(0).error,
            "连接来源平台失败（连接超时）。可能是网络或代理设置问题，请稍后重试");
}

TEST_F(MarketClientTest, HistoryThatStallsCostsOnlyTheVersions) {
  timeouts_.version_history = 50ms;
  SkillDetail detail = must(load_skillhub_skill(client(), kDemo)).detail;
  add_skillhub_versions(client(), detail);
  // The detail that was already loaded survives, and the remark about the history is added after
  // the notice it had.
  EXPECT_TRUE(detail.readme && !detail.versions);
  EXPECT_THAT(*detail.notice, EndsWith("免费。 版本记录读取超时，可重新打开详情重试。"));
}

TEST_F(MarketClientTest, DownloadThatCannotBeKeptFails) {
  const Url package = must(load_skillhub_skill(client(), kDemo)).package;
  FaultyFileSystem files;
  // Creating the file still works and only writing to it fails.
  files.should_fail = [](std::string_view operation, const Path&) { return operation == "append"; };
  const auto download = [&] { return client().download(package, files, scratch_ / "skill.zip"); };
  EXPECT_THAT(message_of(download()), StartsWith("写入临时下载文件失败: "));
  // Only appending is made to fail, so this message comes from the file that the first attempt
  // left: a download does not write over a file that is already there.
  EXPECT_THAT(message_of(download()), StartsWith("创建临时下载文件失败: "));
}

}  // namespace
}  // namespace orvana
