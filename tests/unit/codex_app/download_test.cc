/*
 * Downloads packages from a local HTTP peer and checks the message that each outcome gives. The
 * path of the request picks the peer's behavior, and the settings of the fixture set how long and
 * how slow a transfer may be. The first tests call the download alone with a store that keeps
 * nothing. The last one runs a whole installation over a file system that can be told to fail.
 */
#include "codex_app/download.h"

#include "base/crypto.h"
#include "base/encoding.h"
#include "codex_app/install.h"
#include "codex_app/mirror.h"
#include "support/faulty_file_system.h"
#include "support/scratch_directory.h"
#include "support/stand_in.h"
#include "support/test_product.h"
#include "support/waiting.h"

namespace orvana {
namespace {

using testing::StartsWith;

class DownloadTest : public testing::Test {
 protected:
  // The peer names its port in its greeting, so no test depends on a fixed port being free.
  std::string url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", peer_.greeting().at("http_port").get<int>(), path);
  }

  // The store accepts whatever comes, so the message tells of the transfer alone. It is "ok" when
  // nothing failed.
  std::string download(std::string_view path, uint64_t max_bytes) {
    const PackageDownload package{.url = must(parse_package_url(url(path))),
                                  .max_bytes = max_bytes,
                                  .store = [](std::string_view) { return Result<>(); },
                                  .report = [](const InstallProgress&) {}};
    return message_of(download_package(settings_, package, {}));
  }

  ScratchDirectory scratch_;
  // The peer is given the scratch directory, which must therefore be declared before it; in turn
  // the peer is destroyed first.
  StandIn peer_{"http_peer.js", {scratch_.path()}};
  DownloadSettings settings_{.patience = kPatience};
};

TEST_F(DownloadTest, StalledServerIsGivenUp) {
  // The patience is cut down so that the timeout comes soon. The same timeout is reported as a
  // broken stream for /held and as a failed download for /silent.
  settings_.patience = std::chrono::seconds(2);
  EXPECT_EQ(download("/held", 100), "下载流中断: Timeout was reached");
  settings_.patience = Duration(50);
  EXPECT_EQ(download("/silent", 100), "下载安装包失败: Timeout was reached");
  EXPECT_EQ(message_of(fetch_mirror_releases(settings_, url("/held"), {})),
            "镜像清单拉取超时，请检查国内镜像地址或网络连接");
}

TEST_F(DownloadTest, PackageThatTricklesBelowTheLeastRateIsGivenUp) {
  // The window is short to keep the test quick, and the message shows it as 1 second. The rate
  // must not stop a long transfer that keeps moving, which the 3,000,000 bytes show.
  settings_.least_rate = {.bytes = 1024, .window = Duration(200)};
  EXPECT_EQ(download("/held", 100), "下载速度过慢（1 秒内不足 1 KiB），已停止下载");
  EXPECT_EQ(download("/bytes?count=3000000", 3'000'000), "ok");
}

TEST_F(DownloadTest, PackageBeyondTheLimitIsRefusedWhetherAnnouncedOrNot) {
  // 1 << 20 is 1048576, so a package of exactly the limit passes and one more byte is refused.
  EXPECT_EQ(download("/bytes?count=1048576", 1 << 20), "ok");
  EXPECT_THAT(download("/bytes?count=1048577", 1 << 20), StartsWith("安装包超过 1 MiB"));
  // This answer has no Content-Length, so its five bytes exceed the limit of 4 only as they
  // arrive. The text is encoded because its spaces and line breaks could not stand in a query.
  EXPECT_THAT(download("/raw?text=" + form_encode("HTTP/1.1 200 OK\r\n\r\n12345"), 4),
              StartsWith("安装包超过"));
}

TEST_F(DownloadTest, CacheThatFailsIsNamedAndLeftEmpty) {
  FaultyFileSystem files;
  Product product = test_product();
  product.system_tools_dir = scratch_.path();
  // Links to /bin/false keep the system's own tools out of the test and make the first one that is
  // run fail.
  for (const char* tool : {"hdiutil", "codesign", "ditto"}) {
    must(files.create_link(scratch_ / tool, "/bin/false"));
  }
  SecretFilter secrets{"sk-"};
  const CodexContext context{files, product, unix_timestamp_secs, scratch_.path(), secrets};
  const InstallRequest request{.url = url("/bytes?count=3"),
                               .sha256 = sha256_hex("xxx"),
                               .format = "dmg",
                               .settings = settings_,
                               .cache_directory = scratch_ / "cache",
                               .journal = scratch_ / "journal"};
  // What a run that was killed has left is no obstacle.
  scratch_.write(fmt::format("cache/codex-{}.dmg", *request.sha256), "x");

  // No operation is called "nothing", so the first pass runs without a fault, gets through the
  // download and ends at hdiutil. This shows that the later messages come from the faults.
  for (const auto& [broken, message] : std::vector<std::pair<std::string, std::string>>{
           {"nothing", "挂载安装镜像失败: hdiutil: exit status 1"},
           {"create_directories", "创建下载缓存目录失败: "},
           {"create_file", "创建下载临时文件失败: "},
           {"append", "写入下载缓存失败: "}}) {
    files.should_fail = [&broken](std::string_view name, const Path&) { return name == broken; };
    EXPECT_THAT(message_of(install_release(context, request, [](const auto&) {}, {})),
                StartsWith(message));
    // The first pass also has to clear away the file left by the killed run.
    EXPECT_THAT(must(files.list(request.cache_directory)), testing::IsEmpty());
  }
}

}  // namespace
}  // namespace orvana
